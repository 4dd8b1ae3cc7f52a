#include "SessionTools.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real program's compute threads spin only briefly before they sleep while they wait. libgomp reads its
// settings while the program is being loaded; asked to show them, it reports how many times a waiting thread spins
// (an unset policy shows as PASSIVE too, so the spin count is what tells). The program may start its image twice;
// what counts is what the last one reports. What the user chose is kept.
class tst_ProgramOpenMp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    static QString lastReported(const QString &output, const QString &name)
    {
        const qsizetype at = output.lastIndexOf(name + u" = '"_s);
        return at < 0 ? u"(not reported)"_s : output.mid(at + name.size() + 4).section(u'\'', 0, 0);
    }

    QString settingsSeenBy(const QString &given)
    {
        QProcessEnvironment environment = sessiontools::isolatedEnvironment(m_home);
        environment.insert(u"OMP_DISPLAY_ENV"_s, u"VERBOSE"_s);
        environment.remove(u"OMP_WAIT_POLICY"_s);
        if (!given.isEmpty())
            environment.insert(u"OMP_WAIT_POLICY"_s, given);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QELO_BINARY));
        QString output;
        // The image that goes on has set up its application once the window system is asked for.
        const auto settled = [&] {
            output += QString::fromUtf8(program.readAllStandardError());
            return output.count(u"OPENMP DISPLAY ENVIRONMENT END"_s) == (given.isEmpty() ? 2 : 1);
        };
        QTest::qWaitFor(settled, 30000);
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        output += QString::fromUtf8(program.readAllStandardError());
        return lastReported(output, u"OMP_WAIT_POLICY"_s) + u' ' + lastReported(output, u"GOMP_SPINCOUNT"_s);
    }

private slots:
    void initTestCase() { QVERIFY(sessiontools::prepareHome(m_home)); }

    void computeThreadsSleepWhileWaiting_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("seen");
        QTest::newRow("not set") << QString() << u"PASSIVE 30000"_s;
        QTest::newRow("the user's ACTIVE") << u"ACTIVE"_s << u"ACTIVE 30000000000"_s;
        QTest::newRow("the user's PASSIVE") << u"PASSIVE"_s << u"PASSIVE 0"_s;
    }
    void computeThreadsSleepWhileWaiting()
    {
        QFETCH(QString, given);
        QFETCH(QString, seen);
        QCOMPARE(settingsSeenBy(given), seen);
    }
};

QTEST_GUILESS_MAIN(tst_ProgramOpenMp)
#include "tst_ProgramOpenMp.moc"
