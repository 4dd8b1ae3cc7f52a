#include "JobFixture.h"

#include "audio/AudioDecoder.h"
#include "audio/SystemAudioTap.h"
#include "jobs/MeetingRecorder.h"
#include "platform/FakeSystemSoundMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstring>

using namespace jobfixture;
using namespace Qt::StringLiterals;
using qelo::jobs::MeetingRecorder;
using qelo::jobs::TranscriptionQueue;
using qelo::store::TranscriptKind;
using Stage = TranscriptionJob::Stage;

namespace {

constexpr qint64 wavHeader = 44;
constexpr qint64 bytesPerSecond = 16000 * 2;

// The recordings of the folder whose names end with `suffix`.
QStringList recordingsEndingWith(const QString &folder, const QString &suffix)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (name.endsWith(suffix))
            found << QDir(folder).filePath(name);
    return found;
}

bool holdsSeconds(const QString &path, double seconds)
{
    return QFileInfo(path).size() >= wavHeader + qint64(seconds * bytesPerSecond);
}

// Starts a recording and waits until its microphone file holds a second; answers its stamp, or nothing when
// it did not start or the file stayed short.
std::optional<QString> recordASecond(MeetingRecorder &recorder, const QString &folder)
{
    recorder.startRecording();
    if (recorder.phase().kind != MeetingRecorder::Phase::Kind::recording)
        return std::nullopt;
    const QString stamp = MeetingRecorder::recordingStamp(recorder.phase().since);
    const QString mic = QDir(folder).filePath(MeetingRecorder::micFileName(recorder.kind(), stamp));
    if (!QTest::qWaitFor([&] { return holdsSeconds(mic, 1); }, 20000))
        return std::nullopt;
    return stamp;
}

qelo::jobs::RecorderServices servicesOf(Fixture &fixture, TranscriptionQueue &queue)
{
    return {.store = [&fixture] { return fixture.store.get(); },
            .settings = fixture.settings.get(),
            .recordingsDirectory = [&fixture] { return fixture.recordings(); },
            .jobs = &queue};
}

// The child process of the crash test: records a meeting into the folder until it is killed.
int recordUntilKilled(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    MeetingRecorder recorder({.recordingsDirectory = [folder] { return folder; }}, TranscriptKind::meeting);
    recorder.startRecording();
    if (recorder.phase().kind != MeetingRecorder::Phase::Kind::recording) {
        qWarning("The recording did not start: %s", qPrintable(recorder.phase().message));
        return 1;
    }
    return app.exec();
}

} // namespace

class tst_MeetingRecording : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_player;

    void playTone()
    {
        m_player.start(u"paplay"_s, {m_dir.filePath(u"tone.wav"_s)});
        QVERIFY(m_player.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fixtures::writeWav(m_dir.filePath(u"tone.wav"_s), 48000, 2, fixtures::sine(48000, 2, 440, 6.0, 0.5)));
    }

    void cleanup()
    {
        m_player.kill();
        m_player.waitForFinished();
    }

    void meetingIsRecordedMixedAndQueued()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::meeting);
        recorder.setTitle(u"  週會\t"_s);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::recording);
        const QDateTime start = recorder.phase().since;
        playTone();

        // The test microphone hears the null sink, so both tracks fill while the tone plays.
        const QString stamp = MeetingRecorder::recordingStamp(start);
        const QString micPath = QDir(fixture.recordings()).filePath(MeetingRecorder::micFileName(TranscriptKind::meeting, stamp));
        const QString systemPath = QDir(fixture.recordings()).filePath(MeetingRecorder::systemFileName(TranscriptKind::meeting, stamp));
        QVERIFY(QTest::qWaitFor([&] { return holdsSeconds(micPath, 2) && holdsSeconds(systemPath, 2); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return recorder.micLevel() > 0; }, 5000));

        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::finishing());
        recorder.startRecording(); // refused while finishing
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::finishing());
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        QCOMPARE(recorder.notice(), std::nullopt);
        QCOMPARE(recorder.title(), QString());

        // Both sources are mixed into one file and deleted.
        const QString mixedName = u"meeting-"_s + stamp + u".wav"_s;
        QCOMPARE(fixture.recordingFiles(), QStringList{mixedName});
        const auto mixed = qelo::audio::AudioDecoder::decode(QDir(fixture.recordings()).filePath(mixedName));
        QVERIFY(mixed && mixed->size() >= 2 * 16000);
        QVERIFY(fixtures::rms(*mixed) > 0.05);

        // The record owns the mix and waits in the queue.
        QCOMPARE(queue.jobs().size(), 1);
        const TranscriptionJob job = queue.jobs().first();
        QVERIFY(job.transcriptID);
        QCOMPARE(job.kind, TranscriptKind::meeting);
        QVERIFY(job.identifySpeakers);
        QCOMPARE(job.name, u"週會"_s);
        auto *transcript = fixture.store->transcript(*job.transcriptID);
        QVERIFY(transcript);
        QCOMPARE(transcript->title(), u"週會"_s);
        QCOMPARE(transcript->audioFileName(), std::optional(mixedName));
        QCOMPARE(transcript->createdAt(), start);
        QCOMPARE(waitFinished(queue, job.id)->kind, Stage::Kind::done);
        QCOMPARE(transcript->rawText(), u"hello\nthere"_s);
        QCOMPARE(fixture.recordingFiles(), QStringList{mixedName});
    }

    void memoWithNothingPlayedKeepsItsMicrophoneFile()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::memo);
        const auto stamp = recordASecond(recorder, fixture.recordings());
        QVERIFY(stamp);
        const QString micName = MeetingRecorder::micFileName(TranscriptKind::memo, *stamp);
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QCOMPARE(recorder.notice(), std::nullopt);
        QCOMPARE(queue.jobs().size(), 1);
        QCOMPARE(queue.jobs().first().name, u"錄音"_s);
        QVERIFY(!queue.jobs().first().identifySpeakers);
    }

    void aRecordingAbandonedAtQuitKeepsItsFilesAndStoresNothing()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::meeting);
        const auto recorded = recordASecond(recorder, fixture.recordings());
        QVERIFY(recorded);
        const QString stamp = *recorded;
        const QString micPath =
            QDir(fixture.recordings()).filePath(MeetingRecorder::micFileName(TranscriptKind::meeting, stamp));

        recorder.abandonRecording();
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        // Both tracks stay, closed: they decode to their end.
        QCOMPARE(fixture.recordingFiles(),
                 (QStringList{MeetingRecorder::micFileName(TranscriptKind::meeting, stamp),
                              MeetingRecorder::systemFileName(TranscriptKind::meeting, stamp)}));
        const auto mic = qelo::audio::AudioDecoder::decode(micPath);
        QVERIFY(mic && mic->size() >= 16000);
        QCOMPARE(qint64(mic->size()), (QFileInfo(micPath).size() - wavHeader) / 2);
        QCOMPARE(fixture.storedTranscripts(), 0);
        QVERIFY(queue.jobs().isEmpty());
    }

    void failedSaveKeepsTheRecording()
    {
        Fixture fixture;
        fixture.useStoreFile();
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::memo);
        const auto stamp = recordASecond(recorder, fixture.recordings());
        QVERIFY(stamp);
        const QString micName = MeetingRecorder::micFileName(TranscriptKind::memo, *stamp);
        QVERIFY(fixture.refuseTranscriptWrites());
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QVERIFY2(recorder.phase().message.contains(u"the disk is full"_s), qPrintable(recorder.phase().message));
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QVERIFY(queue.jobs().isEmpty());
        QVERIFY(!fixture.store->hasChanges());
    }

    void meetingWithoutSystemSoundKeepsTheMicrophoneWithANotice()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        qelo::jobs::RecorderServices services = servicesOf(fixture, queue);
        // A monitor that starts and never delivers: the system-sound file stays without samples.
        services.makeSystemTap = [] {
            return std::make_unique<qelo::audio::SystemAudioTap>(
                std::make_unique<qelo::platform::FakeSystemSoundMonitor>());
        };
        MeetingRecorder recorder(services, TranscriptKind::meeting);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::recording);
        const QString micName = MeetingRecorder::micFileName(TranscriptKind::meeting,
                                                             MeetingRecorder::recordingStamp(recorder.phase().since));
        QVERIFY(QTest::qWaitFor([&] { return holdsSeconds(QDir(fixture.recordings()).filePath(micName), 1); }, 20000));
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        QCOMPARE(recorder.notice(), std::optional(u"沒有收到電腦聲音，只轉錄麥克風的錄音。"_s));
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QCOMPARE(queue.jobs().size(), 1);

        // The next start clears the notice.
        services.makeSystemTap = {};
        recorder.setIncludeSystemAudio(false);
        recorder.startRecording();
        QCOMPARE(recorder.notice(), std::nullopt);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
    }

    void failedSystemCaptureFailsTheWholeStart()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        qelo::jobs::RecorderServices services = servicesOf(fixture, queue);
        services.makeSystemTap = [] {
            auto monitor = std::make_unique<qelo::platform::FakeSystemSoundMonitor>();
            monitor->failNextStart({qelo::platform::MonitorError::Stage::connect, 13});
            return std::make_unique<qelo::audio::SystemAudioTap>(std::move(monitor));
        };
        MeetingRecorder recorder(services, TranscriptKind::meeting);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QCOMPARE(recorder.phase().message,
                 qelo::audio::TapError(qelo::audio::TapError::Kind::createTap, 13).message());
        QCOMPARE(recorder.micLevel(), 0.0f);
        QCOMPARE(recorder.micLevels(), QList<float>(48, 0.0f));
        // Neither writer of the failed attempt is left behind to be mixed into a later recording.
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    void killedRecordingLeavesPlayableFiles()
    {
        QTemporaryDir folder;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--record-until-killed"_s, folder.path()});
        QVERIFY(child.waitForStarted());
        playTone();
        QStringList files;
        QVERIFY(QTest::qWaitFor(
            [&] {
                files = recordingsEndingWith(folder.path(), u"-mic.wav"_s) +
                        recordingsEndingWith(folder.path(), u"-system.wav"_s);
                return files.size() == 2 && holdsSeconds(files[0], 2) && holdsSeconds(files[1], 2);
            },
            20000));
        child.kill(); // SIGKILL: no close, no flush beyond what was written
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        for (const QString &file : std::as_const(files)) {
            const qint64 written = (QFileInfo(file).size() - wavHeader) / 2;
            const auto samples = qelo::audio::AudioDecoder::decode(file);
            QVERIFY2(samples, qPrintable(file));
            // Everything up to the last second written plays.
            QVERIFY2(qint64(samples->size()) >= written - 16000,
                     qPrintable(u"%1: %2 of %3 samples"_s.arg(file).arg(samples->size()).arg(written)));
            QVERIFY(samples->size() >= 2 * 16000);
        }
    }
};

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--record-until-killed") == 0)
        return recordUntilKilled(argc, argv);
    QCoreApplication app(argc, argv);
    tst_MeetingRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingRecording.moc"
