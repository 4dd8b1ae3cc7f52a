#include "program/SingleInstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

using qelo::program::SingleInstance;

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

        // The later launch waits for the answer, which the running one gives from its event loop.
        bool handedOver = false;
        QThread *thread = QThread::create([&] { handedOver = SingleInstance(path).handOverToRunningInstance(); });
        thread->start();
        QTRY_VERIFY(thread->isFinished());
        delete thread;
        QVERIFY(handedOver);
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
        bool handedOver = false;
        QThread *thread = QThread::create([&] { handedOver = SingleInstance(path).handOverToRunningInstance(); });
        thread->start();
        QTRY_VERIFY(thread->isFinished());
        delete thread;
        QVERIFY(handedOver);
        QCOMPARE(shown.size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_SingleInstance)
#include "tst_SingleInstance.moc"
