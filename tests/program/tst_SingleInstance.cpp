#include "app/AppFolders.h"
#include "front/DictationCommand.h"
#include "front/Locations.h"
#include "front/Sha1.h"
#include "program/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <random>

using qelo::program::SingleInstance;
using namespace Qt::StringLiterals;

namespace {

// Sets environment variables for the life of the object (a null value unsets one), then puts them back.
class EnvironmentChange
{
public:
    explicit EnvironmentChange(const QList<std::pair<const char *, QString>> &changes)
    {
        for (const auto &[name, value] : changes) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
    }
    ~EnvironmentChange()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    EnvironmentChange(const EnvironmentChange &) = delete;
    EnvironmentChange &operator=(const EnvironmentChange &) = delete;

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// A launch in a process of its own, as a user's second click on the program's icon is.
class Launch
{
public:
    explicit Launch(const QString &socketPath, const QString &message = {})
    {
        QStringList arguments{socketPath};
        if (!message.isEmpty())
            arguments << message;
        m_process.start(QStringLiteral(QELO_LAUNCH_HELPER), arguments);
    }
    ~Launch()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGCONT);
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // How the launch went; empty when it said nothing within the time.
    QString outcome(int timeoutMs = 20000)
    {
        readLines(timeoutMs, [this] { return !m_lines.isEmpty(); });
        return m_lines.value(0);
    }
    // The messages the running instance was handed, once `count` have come or the time is up.
    QStringList messages(qsizetype count, int timeoutMs = 20000)
    {
        readLines(timeoutMs, [&] { return m_lines.size() > count; });
        QStringList messages;
        for (const QString &line : m_lines.mid(1))
            messages << line.mid(line.indexOf(u": ") + 2);
        return messages;
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    void readLines(int timeoutMs, const std::function<bool()> &enough)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!enough() && !deadline.hasExpired()) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))))
                continue;
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        }
    }

    QProcess m_process;
    QStringList m_lines;
};

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

    // The environment of a command run by the test: its own folders under `home`, with or without a display.
    static QProcessEnvironment commandEnvironment(const QTemporaryDir &home, bool display)
    {
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(variable));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The socket's path depends on the runtime folder, in this process as in the command.
        qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toLocal8Bit());
        return environment;
    }

private slots:
    void simultaneousLaunchesLeaveOneRunning_data()
    {
        QTest::addColumn<int>("launches");
        QTest::addColumn<int>("seed");
        for (int launches : {2, 3, 5}) {
            for (int seed = 1; seed <= 8; ++seed)
                QTest::addRow("%d launches, seed %d", launches, seed) << launches << seed;
        }
    }

    // However the launches interleave, one runs and every other hands its message to it.
    void simultaneousLaunchesLeaveOneRunning()
    {
        QFETCH(int, launches);
        QFETCH(int, seed);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        std::mt19937 random(seed);
        std::vector<std::unique_ptr<Launch>> started;
        for (int i = 0; i < launches; ++i) {
            started.push_back(std::make_unique<Launch>(path));
            QThread::usleep(random() % 3000);
        }
        int running = -1;
        for (int i = 0; i < launches; ++i) {
            const QString outcome = started[i]->outcome();
            QVERIFY2(outcome == u"running" || outcome == u"handedOver", qPrintable(outcome));
            if (outcome == u"running") {
                QVERIFY2(running < 0, "two launches run side by side");
                running = i;
            }
        }
        QVERIFY(running >= 0);
        QCOMPARE(started[running]->messages(launches - 1), QStringList(launches - 1, QStringLiteral("show")));
    }

    // A running instance that does not answer (stopped by a debugger or SIGSTOP) keeps its place: a later launch
    // says so and ends, and the socket stays for when the instance goes on.
    void aStoppedInstanceIsNeitherReplacedNorRemoved()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        Launch first(path);
        QCOMPARE(first.outcome(), u"running");
        QVERIFY(::kill(pid_t(first.pid()), SIGSTOP) == 0);

        Launch second(path);
        QCOMPARE(second.outcome(), u"unreachable");
        QVERIFY(second.process().waitForFinished(10000));
        QVERIFY(QFile::exists(path));

        QVERIFY(::kill(pid_t(first.pid()), SIGCONT) == 0);
        Launch third(path);
        QCOMPARE(third.outcome(), u"handedOver");
        // The message the second launch left is taken too, once the instance goes on.
        QCOMPARE(first.messages(2), (QStringList{QStringLiteral("show"), QStringLiteral("show")}));
    }

    // An instance killed outright leaves its socket and lock file behind; the next launch takes both over.
    void whatAKilledInstanceLeftIsTakenOver()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        {
            Launch killed(path);
            QCOMPARE(killed.outcome(), u"running");
            killed.process().kill();
            QVERIFY(killed.process().waitForFinished());
        }
        QVERIFY(QFile::exists(path));

        Launch next(path);
        QCOMPARE(next.outcome(), u"running");
        Launch later(path);
        QCOMPARE(later.outcome(), u"handedOver");
        QCOMPARE(next.messages(1), QStringList{QStringLiteral("show")});
    }

    void aLaunchHandsOverItsMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addRow("show") << QStringLiteral("show");
        QTest::addRow("a command with words") << QStringLiteral("dictation toggle");
        QTest::addRow("not Latin") << QStringLiteral("開啟 紀錄");
    }

    void aLaunchHandsOverItsMessage()
    {
        QFETCH(QString, message);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        SingleInstance running(path);
        QCOMPARE(running.start(), SingleInstance::Start::running);
        QSignalSpy received(&running, &SingleInstance::messageReceived);

        Launch later(path, message);
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
        QCOMPARE(received.at(0).at(0).toString(), message);
        QCOMPARE(later.outcome(), u"handedOver");
    }

    // A relaunch waits for the instance that started it to end, then runs in its place.
    void aRelaunchWaitsForTheRunningInstanceToEnd()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        Launch first(path);
        QCOMPARE(first.outcome(), u"running");
        SingleInstance relaunch(path);
        QVERIFY(!relaunch.waitForRunningInstanceToEnd(std::chrono::milliseconds(300)));
        first.process().terminate();
        QVERIFY(relaunch.waitForRunningInstanceToEnd(std::chrono::seconds(20)));
        QCOMPARE(relaunch.start(), SingleInstance::Start::running);
    }

    void dictationActionsReachTheRunningInstance_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("display");
        for (const char *action : {"toggle", "start", "stop"})
            QTest::addRow("%s", action) << QString::fromLatin1(action) << true;
        // A text console or an ssh session: nothing to show windows on.
        QTest::addRow("start without a display") << QStringLiteral("start") << false;
    }

    // The real program started with `--dictation ACTION` hands the action to the running instance and ends, with
    // or without a display.
    void dictationActionsReachTheRunningInstance()
    {
        QFETCH(QString, action);
        QFETCH(bool, display);

        QTemporaryDir home;
        const QProcessEnvironment environment = commandEnvironment(home, display);
        SingleInstance running(SingleInstance::socketPathFor(home.filePath(QStringLiteral("data/QELO"))));
        QCOMPARE(running.start(), SingleInstance::Start::running);
        QSignalSpy messages(&running, &SingleInstance::messageReceived);

        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), action});
        QVERIFY(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 0);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("dictation ") + action);
    }

    // With no program running and no display to start one on, a command says so and ends, starting nothing.
    void aCommandWithoutProgramOrDisplayEnds()
    {
        QTemporaryDir home;
        QProcess launch;
        launch.setProcessEnvironment(commandEnvironment(home, false));
        launch.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), QStringLiteral("start")});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 1);
        QVERIFY(launch.readAllStandardError().contains("QELO is not running"));
        const QString socketPath = SingleInstance::socketPathFor(home.filePath(QStringLiteral("data/QELO")));
        QVERIFY(!qelo::front::lockIsHeld(QFile::encodeName(socketPath).toStdString()));
    }

    // Started where there is no display (a text console, ssh), the program says so instead of Qt's abort.
    void aProgramWithoutADisplaySaysSo()
    {
        QTemporaryDir home;
        QProcess launch;
        launch.setProcessEnvironment(commandEnvironment(home, false));
        launch.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 1);
        const QByteArray said = launch.readAllStandardError();
        QVERIFY2(said.contains("this session has no display"), said.constData());
    }

    // A command that finds the program starting (its lock taken, nobody listening yet) waits for it to listen
    // and hands its message over then: the release of a held key right after the press that started the
    // program is not lost.
    void aCommandWaitsForTheProgramThatIsStarting()
    {
        QTemporaryDir home;
        const QProcessEnvironment environment = commandEnvironment(home, false);
        const QString socketPath = SingleInstance::socketPathFor(home.filePath(QStringLiteral("data/QELO")));
        QLockFile lock(SingleInstance(socketPath).lockPath());
        QVERIFY(lock.tryLock(0));

        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), QStringLiteral("stop")});
        QVERIFY(launch.waitForStarted());
        // The command has looked for a listener and found none: it keeps asking while the lock is held.
        QVERIFY(!launch.waitForFinished(300));

        QLocalServer server;
        QVERIFY(server.listen(socketPath));
        QVERIFY(server.waitForNewConnection(30000));
        QLocalSocket *connection = server.nextPendingConnection();
        QVERIFY(QTest::qWaitFor([&] { return connection->canReadLine(); }, 30000));
        QCOMPARE(connection->readLine(), QByteArray("dictation stop\n"));
        connection->write("ok\n");
        connection->flush();
        QVERIFY(launch.waitForFinished(30000));
        QCOMPARE(launch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(launch.exitCode(), 0);
    }

    void aWrongDictationActionIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("unknown action") << QStringList{QStringLiteral("--dictation"), QStringLiteral("hold")};
        QTest::addRow("no action") << QStringList{QStringLiteral("--dictation")};
    }

    void aWrongDictationActionIsRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        launch.setProcessEnvironment(environment);
        launch.start(QStringLiteral(QELO_BINARY), arguments);
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitCode(), 2);
        QVERIFY(launch.readAllStandardError().contains("--dictation toggle|start|stop"));
    }

    void theCommandFindsTheProgramsSocket_data()
    {
        // Environment values under the test's folder ("~" is that folder); a null value is unset.
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("legacyFolder");
        const QString unset;
        QTest::newRow("data home set") << u"~/data"_s << u"~"_s << u"~/run"_s << false;
        QTest::newRow("data home unset") << unset << u"~"_s << u"~/run"_s << false;
        QTest::newRow("data home empty") << u""_s << u"~"_s << u"~/run"_s << false;
        QTest::newRow("home with a trailing slash") << unset << u"~/"_s << u"~/run"_s << false;
        QTest::newRow("home relative") << unset << u"someone"_s << u"~/run"_s << false;
        QTest::newRow("data home with dots and slashes") << u"~//data/./x/../"_s << u"~"_s << u"~/run"_s << false;
        QTest::newRow("data home relative") << u"data"_s << u"~"_s << u"~/run"_s << false;
        QTest::newRow("older installation's folder") << u"~/data"_s << u"~"_s << u"~/run"_s << true;
        QTest::newRow("no runtime folder") << u"~/data"_s << u"~"_s << unset << false;
        QTest::newRow("runtime folder missing") << u"~/data"_s << u"~"_s << u"~/gone"_s << false;
    }

    // The `qelo` command works out the socket without Qt; it is the one the program listens on, wherever the
    // environment puts the program's files.
    void theCommandFindsTheProgramsSocket()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, home);
        QFETCH(QString, runtime);
        QFETCH(bool, legacyFolder);

        QTemporaryDir folder;
        const auto underFolder = [&](const QString &value) {
            return value.startsWith(u'~') ? folder.path() + value.mid(1) : value;
        };
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("run")));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("tmp")));
        const QString previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        const EnvironmentChange environment({{"XDG_DATA_HOME", underFolder(dataHome)},
                                             {"HOME", underFolder(home)},
                                             {"XDG_RUNTIME_DIR", underFolder(runtime)},
                                             {"TMPDIR", folder.filePath(QStringLiteral("tmp"))}});
        const QString programsHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (legacyFolder)
            QVERIFY(QDir(programsHome).mkpath(QStringLiteral("Qel")));

        const std::string commands = qelo::front::socketPathFor(qelo::front::dataFolder());
        const QString programs =
            SingleInstance::socketPathFor(qelo::app::AppFolders(programsHome).appSupportDirectory());
        QDir::setCurrent(previousFolder);
        QCOMPARE(QFile::decodeName(commands.c_str()), programs);
        QVERIFY2(programs.startsWith(folder.path()), qPrintable(programs));
    }

    void sha1_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("a folder") << QByteArray("/home/someone/.local/share/QELO");
        // The lengths at which the padding needs a block of its own or does not.
        for (const int size : {55, 56, 63, 64, 65, 119, 120, 1000})
            QTest::addRow("%d bytes", size) << QByteArray(size, 'a' + char(size % 26));
        QTest::newRow("not ASCII") << QStringLiteral("/home/使用者/資料/QELO").toUtf8();
    }

    void sha1()
    {
        QFETCH(QByteArray, data);
        const auto digest = qelo::front::sha1(std::string_view(data.constData(), size_t(data.size())));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size())).toHex(),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    }

    // Whether the program holds its lock, seen by the command with plain system calls.
    void theCommandSeesTheProgramsLock()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        const std::string socketPath = QFile::encodeName(path).toStdString();
        QVERIFY(!qelo::front::lockIsHeld(socketPath));
        {
            Launch running(path);
            QCOMPARE(running.outcome(), u"running");
            QVERIFY(qelo::front::lockIsHeld(socketPath));
            running.process().kill();
            QVERIFY(running.process().waitForFinished());
        }
        // Left behind by a killed program.
        QVERIFY(QFile::exists(SingleInstance(path).lockPath()));
        QVERIFY(!qelo::front::lockIsHeld(socketPath));

        // Held by this very process.
        SingleInstance here(path);
        QCOMPARE(here.start(), SingleInstance::Start::running);
        QVERIFY(qelo::front::lockIsHeld(socketPath));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
