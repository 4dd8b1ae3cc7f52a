#include "program/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

using qelo::program::SingleInstance;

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
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
