/*
 * Runs real captures and playback against the running sound server, using the pactl and paplay
 * commands. A Collector is attached to a microphone recorder or system tap and gathers levels and
 * blocks on the capture thread, while the test thread polls its atomics until enough loud sound
 * has arrived. The sound comes from paplay or from SoundPlayer and reaches the microphone because
 * that records the sink's monitor. Other programs playing or recording on the same server would
 * disturb the loudness and stream counts.
 */
#include "MediaFixtures.h"

#include "audio/AudioInputDevice.h"
#include "audio/MicRecorder.h"
#include "audio/SampleBuffer.h"
#include "audio/SoundPlayer.h"
#include "audio/SystemAudioTap.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace qelo::audio;

namespace {

// What a live capture delivered, gathered from its capture thread.
struct Collector
{
    // The one member that is not atomic: appending and taking from different threads relies on
    // SampleBuffer's own synchronization.
    SampleBuffer samples;
    std::atomic<float> loudest = 0;
    std::atomic<int> blocks = 0;
    std::atomic<size_t> sampleCount = 0;
    std::atomic<bool> onMainThread = false;
    // Set when a block arrives without exactly one level reported since the previous block, so it
    // also catches a missing or doubled level.
    std::atomic<bool> levelAfterSamples = false;
    // Levels seen since the last block. The sequence level, samples gives 1 and passes; samples
    // first gives 0 and two levels in a row give 2, and both raise the flag above.
    std::atomic<int> pendingLevels = 0;

    template<typename Capture>
    void attach(Capture &capture)
    {
        // Both callbacks keep a pointer to this Collector, so it has to stay alive and in place
        // for as long as the capture can deliver.
        capture.onLevel = [this](float level) {
            noteThread();
            ++pendingLevels;
            if (level > loudest)
                loudest = level;
        };
        capture.onSamples = [this](std::vector<float> block) {
            noteThread();
            // Reads and resets the count in one step, so each block is judged only by the levels
            // since the one before.
            if (pendingLevels.exchange(0) != 1)
                levelAfterSamples = true;
            ++blocks;
            sampleCount += block.size();
            samples.append(block);
        };
    }

    void noteThread()
    {
        if (QThread::isMainThread())
            onMainThread = true;
    }
};

int streamsRecording()
{
    QProcess pactl;
    // The short listing prints one line per recording stream, so counting newlines counts streams.
    // It covers the whole server, which is why callers compare with a count taken beforehand.
    pactl.start(QStringLiteral("pactl"), {"list", "short", "source-outputs"});
    pactl.waitForFinished();
    return int(pactl.readAllStandardOutput().count('\n'));
}

} // namespace

class tst_LiveCapture : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_player;

    void playTone()
    {
        m_player.start(QStringLiteral("paplay"), {m_dir.filePath("tone.wav")});
        // A failure here returns from this helper only; the calling test goes on and then runs
        // into its own timeout.
        QVERIFY(m_player.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fixtures::writeWav(m_dir.filePath("tone.wav"), 48000, 2, fixtures::sine(48000, 2, 440, 3.0, 0.8)));
    }

    void cleanup()
    {
        // Runs after every test, failed ones too. A tone still playing would leak into the next
        // test's loudness, and a QProcess cannot be started again while it is running.
        m_player.kill();
        m_player.waitForFinished();
    }

    void listsTheTestMicrophone()
    {
        const QList<AudioInputDevice> devices = AudioInputDevice::allInputDevices();
        const auto microphone = std::ranges::find(devices, QStringLiteral("QELO-Test-Microphone"), &AudioInputDevice::name);
        QVERIFY(microphone != devices.end());
        QVERIFY(AudioInputDevice::device(microphone->uid));
        QVERIFY(!AudioInputDevice::device(QStringLiteral("no-such-device")));
    }

    void microphoneDeliversSamplesAndLevels_data()
    {
        QTest::addColumn<std::optional<QString>>("uid");
        QTest::newRow("default input") << std::optional<QString>();
        QTest::newRow("unknown uid falls back to the default") << std::optional<QString>("gone-since-yesterday");
    }

    void microphoneDeliversSamplesAndLevels()
    {
        QFETCH(std::optional<QString>, uid);
        MicRecorder recorder;
        Collector collected;
        collected.attach(recorder);
        QVERIFY(recorder.startCapture(uid));
        playTone();
        // The count shows that delivery goes on beyond a first block, and the level shows that the
        // tone, not just silence, got through.
        QTRY_VERIFY_WITH_TIMEOUT(collected.loudest > 0.5f && collected.sampleCount > 8000, 10000);
        recorder.stopCapture();

        const std::vector<float> samples = collected.samples.takeAll();
        QVERIFY(fixtures::rms(samples) > 0.01);
        QVERIFY(!collected.onMainThread);
        QVERIFY(!collected.levelAfterSamples);

        // Nothing arrives once capture has stopped.
        const int blocks = collected.blocks;
        // Gives a block still under way time to show up before the counts are compared.
        QTest::qWait(300);
        QCOMPARE(collected.blocks.load(), blocks);
    }

    void restartingTheMicrophoneLeavesOneStream()
    {
        MicRecorder recorder;
        recorder.stopCapture(); // never started: nothing happens
        // The test microphone itself records the sink's monitor: count on top of it.
        const int before = streamsRecording();
        QVERIFY(recorder.startCapture());
        // Starting again without a stop must replace the first stream; one left open would show as
        // before + 2. The comparison retries because the server's list may lag behind the call.
        QVERIFY(recorder.startCapture());
        QTRY_COMPARE(streamsRecording(), before + 1);
        recorder.stopCapture();
        QTRY_COMPARE(streamsRecording(), before);
    }

    void systemSoundReachesTheTap()
    {
        SystemAudioTap tap;
        Collector collected;
        collected.attach(tap);
        const auto started = tap.startTap();
        // The error is read only after a failed start, since a successful result holds none.
        QVERIFY2(started, qPrintable(started ? QString() : started.error().message()));
        playTone();
        QTRY_VERIFY_WITH_TIMEOUT(collected.loudest > 0.5f && collected.sampleCount > 8000, 10000);
        tap.stopTap();
        QVERIFY(fixtures::rms(collected.samples.takeAll()) > 0.01);
        QVERIFY(!collected.onMainThread);
        QVERIFY(!collected.levelAfterSamples);
    }

    void restartingTheTapLeavesOneStream()
    {
        SystemAudioTap tap;
        // The test microphone itself records the sink's monitor: count on top of it.
        const int before = streamsRecording();
        QVERIFY(tap.startTap());
        QVERIFY(tap.startTap());
        QTRY_COMPARE(streamsRecording(), before + 1);
        tap.stopTap();
        QTRY_COMPARE(streamsRecording(), before);
    }

    void feedbackSoundsPlayThroughOneCachedPlayerEach()
    {
        MicRecorder recorder;
        Collector collected;
        collected.attach(recorder);
        QVERIFY(recorder.startCapture());
        QTest::qWait(300); // let the capture settle on silence first

        SoundPlayer player;
        // Neither off nor system may create a cached player.
        player.play(SoundKind::start, qelo::app::SoundStyle::off);
        player.play(SoundKind::start, qelo::app::SoundStyle::system);
        QCOMPARE(player.cachedPlayerCount(), 0);

        // Forgets anything loud heard while settling, so that only the sound played next can end
        // the wait.
        collected.loudest = 0;
        player.play(SoundKind::start, qelo::app::SoundStyle::glass);
        QTRY_VERIFY_WITH_TIMEOUT(collected.loudest > 0.3f, 10000);
        player.play(SoundKind::start, qelo::app::SoundStyle::glass);
        // The same style and kind reuse their player, so the count stays at 1. The preview then
        // adds two, and the retry allows for one that is created later.
        QCOMPARE(player.cachedPlayerCount(), 1);
        player.preview(qelo::app::SoundStyle::chip);
        QTRY_COMPARE(player.cachedPlayerCount(), 3);
        recorder.stopCapture();
    }

    void systemStylePlaysTheDesktopThemeSound()
    {
        MicRecorder recorder;
        Collector collected;
        collected.attach(recorder);
        QVERIFY(recorder.startCapture());
        QTest::qWait(300);
        collected.loudest = 0;

        SoundPlayer player;
        player.play(SoundKind::error, qelo::app::SoundStyle::system);
        QTRY_VERIFY_WITH_TIMEOUT(collected.loudest > 0.2f, 10000);
        // The sound was heard, yet it went around the cache of synthesized clips.
        QCOMPARE(player.cachedPlayerCount(), 0);
        recorder.stopCapture();
    }
};

QTEST_GUILESS_MAIN(tst_LiveCapture)
#include "tst_LiveCapture.moc"
