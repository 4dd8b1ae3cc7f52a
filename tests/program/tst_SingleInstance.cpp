#include "program/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

using qelo::program::SingleInstance;

Q_DECLARE_METATYPE(SingleInstance::Request)

namespace {

// A later launch, on a thread of its own: it waits for the answer, which the running instance gives from
// this thread's event loop.
bool laterLaunchHandsOver(const QString &path)
{
    bool handedOver = false;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { handedOver = SingleInstance(path).handOverToRunningInstance(); }));
    thread->start();
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 10000))
        thread->wait();
    return handedOver;
}

} // namespace

class tst_SingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void aLaterLaunchHandsOverToTheRunningOne()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        SingleInstance running(path);
        QVERIFY(!running.handOverToRunningInstance());
        QSignalSpy shown(&running, &SingleInstance::showRequested);

        QVERIFY(laterLaunchHandsOver(path));
        QCOMPARE(shown.size(), 1);
    }

    void aSocketLeftByAProgramThatDiedIsTakenOver()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("QELO.socket"));
        QFile leftover(path);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        SingleInstance launch(path);
        QVERIFY(!launch.handOverToRunningInstance());
        QSignalSpy shown(&launch, &SingleInstance::showRequested);
        QVERIFY(laterLaunchHandsOver(path));
        QCOMPARE(shown.size(), 1);
    }

    void dictationActionsReachTheRunningInstance_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<SingleInstance::Request>("request");
        QTest::newRow("toggle") << "toggle" << SingleInstance::Request::dictationToggle;
        QTest::newRow("start") << "start" << SingleInstance::Request::dictationStart;
        QTest::newRow("stop") << "stop" << SingleInstance::Request::dictationStop;
    }

    // The real program started with `--dictation ACTION` hands the action to the running instance and ends.
    void dictationActionsReachTheRunningInstance()
    {
        QFETCH(QString, action);
        QFETCH(SingleInstance::Request, request);

        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("run")).toLocal8Bit());
        SingleInstance running(SingleInstance::socketPathFor(home.filePath(QStringLiteral("data/QELO"))));
        QVERIFY(!running.handOverToRunningInstance());
        QSignalSpy shown(&running, &SingleInstance::showRequested);
        QSignalSpy dictation(&running, &SingleInstance::dictationRequested);

        QProcess launch;
        launch.setProcessEnvironment(environment);
        launch.setProcessChannelMode(QProcess::ForwardedChannels);
        launch.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), action});
        QVERIFY(QTest::qWaitFor([&] { return launch.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(launch.exitCode(), 0);
        QCOMPARE(dictation.size(), 1);
        QCOMPARE(dictation.first().first().value<SingleInstance::Request>(), request);
        QCOMPARE(shown.size(), 0);
    }

    void aWrongDictationActionIsRefused()
    {
        QProcess launch;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        launch.setProcessEnvironment(environment);
        launch.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), QStringLiteral("hold")});
        QVERIFY(launch.waitForFinished(60000));
        QCOMPARE(launch.exitCode(), 2);
        QVERIFY(launch.readAllStandardError().contains("--dictation toggle|start|stop"));
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
