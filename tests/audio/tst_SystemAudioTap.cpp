/*
 * Runs a SystemAudioTap on a fake sound monitor, so no sound server is needed. Tests push blocks,
 * start failures or an unusable format in through the fake, then look at the callbacks the tap
 * made, the error it returned and how often it started and stopped the monitor. A small rig wires
 * the two together and logs the callbacks in order.
 */
#include "MediaFixtures.h"

#include "audio/SystemAudioTap.h"
#include "platform/FakeSystemSoundMonitor.h"

#include <QTest>

using namespace qelo::audio;
using qelo::platform::FakeSystemSoundMonitor;
using qelo::platform::MonitorError;
using qelo::platform::MonitorFormat;

// QTest keeps column values in QVariants, which need these enums registered as metatypes.
Q_DECLARE_METATYPE(MonitorError::Stage)
Q_DECLARE_METATYPE(TapError::Kind)

namespace {

struct Rig
{
    // Not owned: the tap holds the monitor through a unique_ptr, and this pointer stays valid only
    // as long as the tap keeps it. It must be declared before the tap, whose initialiser reads it.
    FakeSystemSoundMonitor *monitor;
    SystemAudioTap tap;
    QStringList events;

    explicit Rig(MonitorFormat format = {48000, 2})
        : monitor(new FakeSystemSoundMonitor(format)), tap(std::unique_ptr<FakeSystemSoundMonitor>(monitor))
    {
        // Both callbacks are reduced to short words, so tests compare order and kind without
        // depending on exact levels or sample counts.
        tap.onLevel = [this](float level) { events.append(QStringLiteral("level %1").arg(level > 0.5f ? "loud" : "quiet")); };
        tap.onSamples = [this](std::vector<float> samples) { events.append(QStringLiteral("samples %1").arg(samples.size() > 0)); };
    }
};

} // namespace

class tst_SystemAudioTap : public QObject
{
    Q_OBJECT

private slots:
    void deliversLevelThenSamplesForEachBlock()
    {
        Rig rig;
        QVERIFY(rig.tap.startTap());
        QVERIFY(rig.tap.isRunning());
        rig.monitor->deliver(fixtures::sine(48000, 2, 440, 0.1, 0.9));
        QCOMPARE(rig.events, (QStringList{"level loud", "samples 1"}));
    }

    // A second start replaces the running stream: two starts and one stop leave a single stream.
    void restartingLeavesOneStream()
    {
        Rig rig;
        QVERIFY(rig.tap.startTap());
        QVERIFY(rig.tap.startTap());
        QCOMPARE(rig.monitor->startCount(), 2);
        QCOMPARE(rig.monitor->stopCount(), 1);
        QVERIFY(rig.monitor->isRunning());
    }

    void stoppingEndsDelivery()
    {
        Rig rig;
        rig.tap.stopTap(); // harmless while idle
        QVERIFY(rig.tap.startTap());
        rig.tap.stopTap();
        QVERIFY(!rig.tap.isRunning());
        QVERIFY(!rig.monitor->isRunning());
        // The fake is still told to deliver after the stop; nothing may reach the callbacks.
        rig.monitor->deliver(fixtures::sine(48000, 2, 440, 0.1, 0.9));
        QVERIFY(rig.events.isEmpty());
    }

    // Each stage at which the monitor can fail maps to its own error kind, and the code -7 must
    // appear in the message. The last two rows share the same text, so only the kind tells them
    // apart.
    void startFailures_data()
    {
        QTest::addColumn<MonitorError::Stage>("stage");
        QTest::addColumn<TapError::Kind>("kind");
        QTest::addColumn<QString>("message");

        QTest::newRow("server unreachable") << MonitorError::Stage::connect << TapError::Kind::createTap
                                            << "無法擷取系統聲音（-7）。請確認系統的音效伺服器（PulseAudio 或 PipeWire）正在執行。";
        QTest::newRow("no monitor to record") << MonitorError::Stage::source << TapError::Kind::aggregate << "無法建立音訊裝置（-7）。";
        QTest::newRow("stream not created") << MonitorError::Stage::stream << TapError::Kind::ioProc << "無法開始錄製系統聲音（-7）。";
        QTest::newRow("stream not started") << MonitorError::Stage::start << TapError::Kind::start << "無法開始錄製系統聲音（-7）。";
    }

    void startFailures()
    {
        QFETCH(MonitorError::Stage, stage);
        QFETCH(TapError::Kind, kind);
        QFETCH(QString, message);

        Rig rig;
        // The failure applies to one start only, which lets the retry at the end succeed on the
        // same rig.
        rig.monitor->failNextStart({stage, -7});
        const auto started = rig.tap.startTap();
        QVERIFY(!started);
        QCOMPARE(started.error(), TapError(kind, -7));
        QCOMPARE(started.error().message(), message);
        QVERIFY(!rig.tap.isRunning());
        QVERIFY(!rig.monitor->isRunning());
        // The next attempt starts from nothing and works.
        QVERIFY(rig.tap.startTap());
    }

    // A sample rate of zero can't be converted. The monitor has already been started by then, so
    // the tap must stop it before returning the error: one stop, nothing left running.
    void unconvertibleFormatStopsTheStream()
    {
        Rig rig(MonitorFormat{0, 2});
        const auto started = rig.tap.startTap();
        QVERIFY(!started);
        QCOMPARE(started.error().kind(), TapError::Kind::format);
        QCOMPARE(started.error().message(), QStringLiteral("無法讀取系統聲音的格式。"));
        QCOMPARE(rig.monitor->stopCount(), 1);
        QVERIFY(!rig.monitor->isRunning());
    }
};

QTEST_GUILESS_MAIN(tst_SystemAudioTap)
#include "tst_SystemAudioTap.moc"
