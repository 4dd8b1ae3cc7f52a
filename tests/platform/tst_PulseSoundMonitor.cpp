/*
 * Records from a PulseAudio server through the monitor: the stream's format, the thread its blocks
 * arrive on, the silence after stop(), and the error when no server answers.
 */
#include "platform/PulseSoundMonitor.h"

#include <QTest>
#include <QThread>

#include <atomic>

using namespace qelo::platform;

class tst_PulseSoundMonitor : public QObject
{
    Q_OBJECT

private slots:
    void recordsTheDefaultSinkInItsOwnFormat()
    {
        PulseSoundMonitor monitor;
        monitor.stop(); // idle: harmless
        // The callback runs off the main thread while the test reads these values, hence the
        // atomics.
        std::atomic<int> frames = 0;
        std::atomic<bool> onMainThread = false;
        const auto format = monitor.start([&](const float *, int count) {
            if (QThread::isMainThread())
                onMainThread = true;
            frames += count;
        });
        QVERIFY(format);
        // The test server's null sink runs at 48 kHz in stereo.
        QCOMPARE(format->sampleRate, 48000);
        QCOMPARE(format->channelCount, 2);
        // A null sink's monitor delivers silence continuously, so blocks flow without anything playing.
        QTRY_VERIFY(frames > 4800);
        monitor.stop();
        // Once stop() has returned, no block may arrive. A stream still running would add about
        // 9600 frames in these 200 ms.
        const int stoppedAt = frames;
        QTest::qWait(200);
        QCOMPARE(frames.load(), stoppedAt);
        QVERIFY(!onMainThread);
    }

    void unreachableServerFailsAtConnecting()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/qelo-no-server");
        PulseSoundMonitor monitor;
        const auto format = monitor.start([](const float *, int) {});
        // The earlier value goes back before the checks, because a failed check leaves the
        // function at once.
        qputenv("PULSE_SERVER", server);
        QVERIFY(!format);
        QCOMPARE(format.error().stage, MonitorError::Stage::connect);
        QVERIFY(format.error().status != 0);
    }
};

QTEST_GUILESS_MAIN(tst_PulseSoundMonitor)
#include "tst_PulseSoundMonitor.moc"
