#include "SessionTools.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The real program's compute threads sleep while they wait: libgomp, which reads its settings while the program is
// being loaded, reports OMP_WAIT_POLICY as PASSIVE when the user set nothing, and keeps what the user set.
class tst_ProgramOpenMp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QString policySeenBy(const std::optional<QString> &given)
    {
        QProcessEnvironment environment = sessiontools::isolatedEnvironment(m_home);
        environment.insert(u"OMP_DISPLAY_ENV"_s, u"TRUE"_s);
        environment.remove(u"OMP_WAIT_POLICY"_s);
        if (given)
            environment.insert(u"OMP_WAIT_POLICY"_s, *given);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QELO_BINARY));
        QString output;
        const auto seen = [&] {
            output += QString::fromUtf8(program.readAllStandardError());
            return output.contains(u"OPENMP DISPLAY ENVIRONMENT END"_s);
        };
        QTest::qWaitFor(seen, 30000);
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        const qsizetype at = output.indexOf(u"OMP_WAIT_POLICY = '"_s);
        return at < 0 ? output : output.mid(at + 19).section(u'\'', 0, 0);
    }

private slots:
    void initTestCase() { QVERIFY(sessiontools::prepareHome(m_home)); }

    void computeThreadsSleepWhileWaiting()
    {
        QCOMPARE(policySeenBy(std::nullopt), u"PASSIVE"_s);
        QCOMPARE(policySeenBy(u"ACTIVE"_s), u"ACTIVE"_s);
    }
};

QTEST_GUILESS_MAIN(tst_ProgramOpenMp)
#include "tst_ProgramOpenMp.moc"
