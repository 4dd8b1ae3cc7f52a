#include "SessionTools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// The real program's compute threads spin only briefly before they sleep while they wait. libgomp reads its
// settings while the program is being loaded; asked to show them, it reports how many times a waiting thread spins
// (an unset policy shows as PASSIVE too, so the spin count is what tells). What the user chose is kept, and the
// environment the program hands on to the processes it starts is the user's: their own choice or none.
class tst_ProgramOpenMp : public QObject
{
    Q_OBJECT

    static QString lastReported(const QString &output, const QString &name)
    {
        const qsizetype at = output.lastIndexOf(name + u" = '"_s);
        return at < 0 ? u"(not reported)"_s : output.mid(at + name.size() + 4).section(u'\'', 0, 0);
    }

    static QString seen(const QString &output)
    {
        return lastReported(output, u"OMP_WAIT_POLICY"_s) + u' ' + lastReported(output, u"GOMP_SPINCOUNT"_s);
    }

    static QProcessEnvironment environmentWith(const QTemporaryDir &home, const QString &variable, const QString &value)
    {
        QProcessEnvironment environment = sessiontools::isolatedEnvironment(home);
        environment.insert(u"OMP_DISPLAY_ENV"_s, u"VERBOSE"_s);
        environment.remove(u"OMP_WAIT_POLICY"_s);
        environment.remove(u"GOMP_SPINCOUNT"_s);
        if (!variable.isEmpty())
            environment.insert(variable, value);
        return environment;
    }

    // The waiting settings in the environment a process started with, as the kernel keeps it.
    static QString waitingSettingsOf(qint64 pid)
    {
        QFile file(u"/proc/%1/environ"_s.arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return u"(unreadable)"_s;
        QStringList found;
        for (const QByteArray &entry : file.readAll().split('\0')) {
            if (entry.startsWith("OMP_WAIT_POLICY=") || entry.startsWith("GOMP_SPINCOUNT="))
                found << QString::fromLocal8Bit(entry);
        }
        found.sort();
        return found.join(u' ');
    }

private slots:
    void computeThreadsSleepWhileWaiting_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("seen");
        QTest::newRow("not set") << QString() << QString() << u"PASSIVE 30000"_s;
        QTest::newRow("the user's ACTIVE") << u"OMP_WAIT_POLICY"_s << u"ACTIVE"_s << u"ACTIVE 30000000000"_s;
        QTest::newRow("the user's PASSIVE") << u"OMP_WAIT_POLICY"_s << u"PASSIVE"_s << u"PASSIVE 0"_s;
        QTest::newRow("the user's spin count") << u"GOMP_SPINCOUNT"_s << u"5000"_s << u"PASSIVE 5000"_s;
    }

    // The program as a user starts it: its image is loaded once, and its own environment holds only what the
    // user gave.
    void computeThreadsSleepWhileWaiting()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, seen);

        QTemporaryDir home;
        QVERIFY(sessiontools::prepareHome(home));
        QProcess program;
        program.setProcessEnvironment(environmentWith(home, variable, value));
        program.start(QStringLiteral(QELO_BINARY));
        QString output;
        // The report comes while the image loads; a second one would mean the image was started again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(program.readAllStandardError());
                return output.contains(u"OPENMP DISPLAY ENVIRONMENT END"_s);
            },
            30000));
        const QString environment = waitingSettingsOf(program.processId());
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
        output += QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(output.count(u"OPENMP DISPLAY ENVIRONMENT END"_s), 1);
        QCOMPARE(tst_ProgramOpenMp::seen(output), seen);
        QCOMPARE(environment, variable.isEmpty() ? QString() : variable + u'=' + value);
    }

    void aProgramStartedByACommandGetsTheUsersEnvironment_data() { computeThreadsSleepWhileWaiting_data(); }

    // A dictation command that finds no program running starts it: the program is the command's child, and
    // sees the user's own waiting settings or none, while its compute threads spin as briefly as ever.
    void aProgramStartedByACommandGetsTheUsersEnvironment()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, seen);

        QTemporaryDir home;
        QVERIFY(sessiontools::prepareHome(home));
        QProcessEnvironment environment = environmentWith(home, variable, value);
        // A display to start on, drawn off screen.
        environment.insert(u"DISPLAY"_s, u":99"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        QProcess command;
        command.setProcessEnvironment(environment);
        // The program inherits the command's error stream: a file outlives the command.
        command.setStandardErrorFile(home.filePath(u"program.log"_s));
        command.start(QStringLiteral(QELO_BINARY), {u"--dictation"_s, u"stop"_s});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);

        // The command passes on once the program holds its lock, which names it.
        const QStringList locks = QDir(home.filePath(u"run"_s)).entryList({u"QELO-*.lock"_s}, QDir::Files);
        QCOMPARE(locks.size(), 1);
        QLockFile lock(home.filePath(u"run/"_s + locks.first()));
        qint64 pid = 0;
        QVERIFY(lock.getLockInfo(&pid, nullptr, nullptr));
        const QString programEnvironment = waitingSettingsOf(pid);
        QFile log(home.filePath(u"program.log"_s));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QString output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += QString::fromUtf8(log.readAll());
                return output.contains(u"OPENMP DISPLAY ENVIRONMENT END"_s);
            },
            30000));
        // Not this test's child: ended by its process id, and gone once /proc no longer lists it.
        ::kill(pid_t(pid), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(u"/proc/%1"_s.arg(pid)); }, 30000));

        // The program's report alone: the command loads no OpenMP.
        output += QString::fromUtf8(log.readAll());
        QCOMPARE(output.count(u"OPENMP DISPLAY ENVIRONMENT END"_s), 1);
        QCOMPARE(tst_ProgramOpenMp::seen(output), seen);
        QCOMPARE(programEnvironment, variable.isEmpty() ? QString() : variable + u'=' + value);
    }
};

QTEST_GUILESS_MAIN(tst_ProgramOpenMp)
#include "tst_ProgramOpenMp.moc"
