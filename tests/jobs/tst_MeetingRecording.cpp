/*
 * Records real audio through MeetingRecorder and checks what is left afterwards: the files in the
 * recordings folder, the transcript in the store and the job in TranscriptionQueue. Tests build a
 * Fixture, then a queue on it, then a recorder on both, start recording, poll the growing WAV
 * files until enough sound is on disk, and stop by a call, a quit, a kill or a failed write.
 * Finishing runs through the event loop, so results are read after recordingFinished, except after
 * finishOnQuit, which is checked straight away. The crash test starts this same program again as a
 * child process, which is why main is written out by hand.
 */
#include "FailingDisk.h"
#include "JobFixture.h"

#include "audio/AudioDecoder.h"
#include "audio/SampleFileWriter.h"
#include "audio/SystemAudioTap.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/RecordingRecovery.h"
#include "platform/FakeSystemSoundMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

using namespace jobfixture;
using namespace Qt::StringLiterals;
using qelo::jobs::MeetingRecorder;
using qelo::jobs::TranscriptionQueue;
using qelo::store::TranscriptKind;
using Stage = TranscriptionJob::Stage;

// Lets the enum travel through QTest::addColumn and QFETCH in the test of missing sound sources.
Q_DECLARE_METATYPE(qelo::platform::MonitorError::Stage)

namespace {

// Bytes before the first sample in a plain PCM WAV file. Sizes on disk are turned into sample
// counts by taking this off first.
constexpr qint64 wavHeader = 44;
// The tracks hold 16000 samples a second of two bytes each, so 32000 bytes a second.
constexpr qint64 bytesPerSecond = 16000 * 2;

// The recordings of the folder whose names end with `suffix`.
QStringList recordingsEndingWith(const QString &folder, const QString &suffix)
{
    // Looks the folder up afresh at each call, so it can be polled while files are still
    // appearing. Without a match the list is empty, and callers must check its size before
    // indexing.
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (name.endsWith(suffix))
            found << QDir(folder).filePath(name);
    return found;
}

// Judges by the size on disk, so it counts only what has really been written: 2 seconds need 44 +
// 64000 = 64044 bytes. A file that does not exist yet has size 0 and answers false, which allows
// polling before the recorder has created it.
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
    // The stamp comes from the start time that the recording phase carries, so it is read now,
    // before the phase moves on. File names are built from it.
    const QString stamp = MeetingRecorder::recordingStamp(recorder.phase().since);
    const QString mic = QDir(folder).filePath(MeetingRecorder::micFileName(recorder.kind(), stamp));
    // qWaitFor keeps the event loop running between checks, so a recorder that relies on queued
    // events or timers goes on working while the test waits.
    if (!QTest::qWaitFor([&] { return holdsSeconds(mic, 1); }, 20000))
        return std::nullopt;
    return stamp;
}

// The returned services hold references to the fixture and a pointer to the queue, so both must
// outlive the recorder. Tests declare them before it, and C++ destroys them in the reverse order.
// makeSystemTap stays empty here; tests that need a fake monitor set it on their copy.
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
    // Built here and not in main, because a process may hold only one QCoreApplication and the
    // test run creates its own.
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // Only the folder is given. The child has neither store nor queue, so its tracks stay without
    // a record, which is the state the recovery has to deal with.
    MeetingRecorder recorder({.recordingsDirectory = [folder] { return folder; }}, TranscriptKind::meeting);
    recorder.startRecording();
    // Without this check a failed start would show in the parent only as a timeout while it waits
    // for the files. The warning reaches the parent's output because the child's channels are
    // forwarded.
    if (recorder.phase().kind != MeetingRecorder::Phase::Kind::recording) {
        qWarning("The recording did not start: %s", qPrintable(recorder.phase().message));
        return 1;
    }
    // Nothing here quits the loop; the parent's kill ends it.
    return app.exec();
}

} // namespace

// Holds the tone file and its player for the whole run. Everything else is local to a test, so no
// recording, store or queue carries over from one test to the next.
class tst_MeetingRecording : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A member and not a local, so that cleanup can stop the tone even when a failed check has
    // left the test early.
    QProcess m_player;

    // The tone goes to the default output through paplay and runs on in the background. A failed
    // QVERIFY returns only from this helper: the test is marked as failed, but its body goes on.
    void playTone()
    {
        m_player.start(u"paplay"_s, {m_dir.filePath(u"tone.wav"_s)});
        QVERIFY(m_player.waitForStarted());
    }

private slots:
    // Qt Test calls this once, before the first test, so the tests share one tone file.
    void initTestCase()
    {
        QVERIFY(fixtures::writeWav(m_dir.filePath(u"tone.wav"_s), 48000, 2, fixtures::sine(48000, 2, 440, 6.0, 0.5)));
    }

    // Runs after each test and each data row, failed ones too. Waiting after the kill matters: a
    // QProcess that is still running cannot be started again, and a tone that plays on would be
    // heard in the next recording. If nothing was played, both calls do nothing.
    void cleanup()
    {
        m_player.kill();
        m_player.waitForFinished();
    }

    // Follows one meeting all the way: two tracks on disk, one mix, one transcript, one finished
    // job. The later checks build on the earlier ones, since the stamp taken at the start names
    // every file that is looked for.
    void meetingIsRecordedMixedAndQueued()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::meeting);
        // The blanks around the title are there on purpose: job and transcript must both carry it
        // trimmed.
        recorder.setTitle(u"  週會\t"_s);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::recording);
        // Kept because the phase loses its start time on stopping; the transcript's creation time
        // is compared with it exactly.
        const QDateTime start = recorder.phase().since;
        playTone();

        // The test microphone hears the null sink, so both tracks fill while the tone plays.
        const QString stamp = MeetingRecorder::recordingStamp(start);
        const QString micPath = QDir(fixture.recordings()).filePath(MeetingRecorder::micFileName(TranscriptKind::meeting, stamp));
        const QString systemPath = QDir(fixture.recordings()).filePath(MeetingRecorder::systemFileName(TranscriptKind::meeting, stamp));
        // Both tracks must reach two seconds before the stop, as the mix is expected to hold at
        // least 2 * 16000 samples further down.
        QVERIFY(QTest::qWaitFor([&] { return holdsSeconds(micPath, 2) && holdsSeconds(systemPath, 2); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return recorder.micLevel() > 0; }, 5000));

        // The spy is set up before the stop, so the signal cannot slip by unseen.
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::finishing());
        recorder.startRecording(); // refused while finishing
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::finishing());
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        QCOMPARE(recorder.notice(), std::nullopt);
        // The title belongs to the recording that just ended; it is cleared so that the next one
        // does not inherit it.
        QCOMPARE(recorder.title(), QString());

        // Both sources are mixed into one file and deleted.
        const QString mixedName = u"meeting-"_s + stamp + u".wav"_s;
        // Comparing the whole listing checks two things at once: the mix exists, and neither track
        // is left beside it.
        QCOMPARE(fixture.recordingFiles(), QStringList{mixedName});
        const auto mixed = qelo::audio::AudioDecoder::decode(QDir(fixture.recordings()).filePath(mixedName));
        QVERIFY(mixed && mixed->size() >= 2 * 16000);
        // The length alone would also be right for a silent mix; the level shows that the tone is
        // in it.
        QVERIFY(fixtures::rms(*mixed) > 0.05);

        // The record owns the mix and waits in the queue.
        QCOMPARE(queue.jobs().size(), 1);
        // A copy, so its id and name stay valid for the checks while the queue updates its own
        // entry.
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
        // The transcript pointer was fetched before the job ran. Reading the text through it
        // afterwards shows that the job filled this very record and did not make another.
        QCOMPARE(waitFinished(queue, job.id)->kind, Stage::Kind::done);
        QCOMPARE(transcript->rawText(), u"hello\nthere"_s);
        // Transcribing leaves the audio in place.
        QCOMPARE(fixture.recordingFiles(), QStringList{mixedName});
    }

    // With a single source there is nothing to mix, so the microphone file keeps its own name and
    // becomes the memo's audio. No title is set, so the job gets the default name for a memo, and
    // speakers are not identified, unlike for a meeting.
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

    // Quitting during a recording, or while it is being finished, ends it as stopping does: the mix is the
    // record's audio and its job waits in the queue when the quit returns.
    void quittingFinishesTheRecording_data()
    {
        QTest::addColumn<bool>("whileFinishing");
        QTest::newRow("while recording") << false;
        QTest::newRow("while finishing") << true;
    }

    void quittingFinishesTheRecording()
    {
        QFETCH(bool, whileFinishing);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::meeting);
        recorder.setTitle(u"週會"_s);
        // Taken just before the start, so it may lie slightly earlier than the recorder's own
        // time. The check on createdAt therefore allows a second either way.
        const QDateTime start = QDateTime::currentDateTime();
        const auto recorded = recordASecond(recorder, fixture.recordings());
        QVERIFY(recorded);
        // In this row the finishing step is already under way and its outcome still pending, so
        // the quit has to complete that step and not begin a second one.
        if (whileFinishing) {
            recorder.stopRecording();
            QCOMPARE(recorder.phase(), MeetingRecorder::Phase::finishing());
        }
        // Must do all its work before it returns, because a program that is quitting may not run
        // its event loop again. The checks below follow without any wait for that reason.
        recorder.finishOnQuit();
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        const QString mixedName = u"meeting-"_s + *recorded + u".wav"_s;
        QCOMPARE(fixture.recordingFiles(), QStringList{mixedName});
        QCOMPARE(queue.jobs().size(), 1);
        auto *transcript = fixture.store->transcript(*queue.jobs().first().transcriptID);
        QVERIFY(transcript);
        QCOMPARE(transcript->title(), u"週會"_s);
        QCOMPARE(transcript->audioFileName(), std::optional(mixedName));
        QVERIFY(qAbs(transcript->createdAt().secsTo(start)) <= 1);
        const auto mixed = qelo::audio::AudioDecoder::decode(QDir(fixture.recordings()).filePath(mixedName));
        // At least the one second that recordASecond waited for.
        QVERIFY(mixed && mixed->size() >= 16000);
        // Nothing more happens later: the finishing step is not run twice.
        QTest::qWait(200);
        QCOMPARE(queue.jobs().size(), 1);
        QCOMPARE(fixture.storedTranscripts(), 1);
    }

    // When the transcript cannot be saved, the audio is all the user has left, so it must stay on
    // disk. The recorder ends in the failed phase but still emits recordingFinished, so whoever
    // waits for the end is released.
    void failedSaveKeepsTheRecording()
    {
        Fixture fixture;
        fixture.useStoreFile();
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::memo);
        const auto stamp = recordASecond(recorder, fixture.recordings());
        QVERIFY(stamp);
        const QString micName = MeetingRecorder::micFileName(TranscriptKind::memo, *stamp);
        // Comes into force only once a second of sound is on disk, so the failure falls on
        // finishing and not on the start of the recording.
        const FailingDisk full(ENOSPC);
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        // Said as the disk being full, not in SQLite's words.
        QVERIFY2(recorder.phase().message.contains(u"磁碟已滿"_s), qPrintable(recorder.phase().message));
        QVERIFY2(!recorder.phase().message.contains(u"database"_s), qPrintable(recorder.phase().message));
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QVERIFY(queue.jobs().isEmpty());
        // A transcript left pending in the store would be written by the next save, although this
        // recording was reported as failed.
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
        // Only the microphone file is waited for; the system track never grows with this monitor.
        QVERIFY(QTest::qWaitFor([&] { return holdsSeconds(QDir(fixture.recordings()).filePath(micName), 1); }, 20000));
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        QCOMPARE(recorder.notice(), std::optional(u"沒有收到電腦聲音，只轉錄麥克風的錄音。"_s));
        // The system track without samples is removed, and the microphone file is used as it is,
        // not mixed with silence.
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QCOMPARE(queue.jobs().size(), 1);

        // The next start clears the notice.
        services.makeSystemTap = {};
        // With system sound switched off, its absence is no longer worth a notice, so the notice
        // stays empty for this recording.
        recorder.setIncludeSystemAudio(false);
        recorder.startRecording();
        QCOMPARE(recorder.notice(), std::nullopt);
        recorder.stopRecording();
        // The same spy serves again, since wait() looks for a new emission. It also lets the
        // second recording finish before the recorder is destroyed.
        QVERIFY(finished.wait(20000));
    }

    void failedSystemCaptureFailsTheWholeStart()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        qelo::jobs::RecorderServices services = servicesOf(fixture, queue);
        services.makeSystemTap = [] {
            auto monitor = std::make_unique<qelo::platform::FakeSystemSoundMonitor>();
            // The stage decides the outcome. A failure at `stream` means a source was there but
            // could not be read, so the whole start fails; `connect` and `source`, tested below,
            // let the microphone record alone.
            monitor->failNextStart({qelo::platform::MonitorError::Stage::stream, 13});
            return std::make_unique<qelo::audio::SystemAudioTap>(std::move(monitor));
        };
        MeetingRecorder recorder(services, TranscriptKind::meeting);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        // The monitor's code 13 must survive into the message, which is compared with the one
        // TapError builds for the same code.
        QCOMPARE(recorder.phase().message,
                 qelo::audio::TapError(qelo::audio::TapError::Kind::ioProc, 13).message());
        // The level display must fall back to silence, all 48 values of it, and not freeze at
        // whatever the failed attempt had measured.
        QCOMPARE(recorder.micLevel(), 0.0f);
        QCOMPARE(recorder.micLevels(), QList<float>(48, 0.0f));
        // Neither writer of the failed attempt is left behind to be mixed into a later recording.
        QCOMPARE(fixture.recordingFiles(), QStringList());
    }

    // A desktop with nothing to take the computer's sound from: the meeting records the microphone alone,
    // without a message, and the choice to include the sound stays for when a source is back.
    void meetingWithoutASoundSourceRecordsTheMicrophone_data()
    {
        QTest::addColumn<qelo::platform::MonitorError::Stage>("stage");
        QTest::newRow("no sound server answers") << qelo::platform::MonitorError::Stage::connect;
        QTest::newRow("the output has no monitor") << qelo::platform::MonitorError::Stage::source;
    }

    void meetingWithoutASoundSourceRecordsTheMicrophone()
    {
        QFETCH(qelo::platform::MonitorError::Stage, stage);
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        qelo::jobs::RecorderServices services = servicesOf(fixture, queue);
        services.makeSystemTap = [stage] {
            auto monitor = std::make_unique<qelo::platform::FakeSystemSoundMonitor>();
            monitor->failNextStart({stage, 2});
            return std::make_unique<qelo::audio::SystemAudioTap>(std::move(monitor));
        };
        MeetingRecorder recorder(services, TranscriptKind::meeting);
        const auto stamp = recordASecond(recorder, fixture.recordings());
        // A refused start gives no stamp; the phase's message then explains the failure in the
        // test log.
        QVERIFY2(stamp, qPrintable(recorder.phase().message));
        const QString micName = MeetingRecorder::micFileName(TranscriptKind::meeting, *stamp);
        // Checked while still recording: no system track is even created, so there is none to
        // clear away later.
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        recorder.stopRecording();
        QVERIFY(finished.wait(20000));
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        // No notice here, unlike for a monitor that starts and stays silent: there sound was
        // expected and did not come.
        QCOMPARE(recorder.notice(), std::nullopt);
        QCOMPARE(fixture.recordingFiles(), QStringList{micName});
        QCOMPARE(queue.jobs().size(), 1);
        QVERIFY(recorder.includeSystemAudio());
    }

    // Killed while recording: the tracks play up to the last second written, and the next start finds them
    // without a record, mixes them and stores the meeting, titled with its kind and date.
    void killedRecordingIsRecoveredAtTheNextStart()
    {
        Fixture fixture;
        // A separate process is needed because SIGKILL gives a program no chance to tidy up. It
        // runs this same executable, and main recognises the first argument.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {u"--record-until-killed"_s, fixture.recordings()});
        QVERIFY(child.waitForStarted());
        playTone();
        QStringList files;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The microphone track is listed first, so files[0] is the one ending in -mic.wav.
                // The size check in the return statement comes first and guards the two index
                // accesses.
                files = recordingsEndingWith(fixture.recordings(), u"-mic.wav"_s) +
                        recordingsEndingWith(fixture.recordings(), u"-system.wav"_s);
                return files.size() == 2 && holdsSeconds(files[0], 2) && holdsSeconds(files[1], 2);
            },
            20000));
        child.kill(); // SIGKILL: no close, no flush beyond what was written
        QVERIFY(child.waitForFinished());
        // Shows that the kill ended the child, and not its own return after a failed start.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        qint64 written = 0;
        for (const QString &file : std::as_const(files)) {
            // Samples in the longer track: a file of 64044 bytes gives (64044 - 44) / 2 = 32000.
            // The mix is measured against this below.
            written = std::max(written, (QFileInfo(file).size() - wavHeader) / 2);
            const auto samples = qelo::audio::AudioDecoder::decode(file);
            QVERIFY2(samples, qPrintable(file));
            // Up to one second, 16000 samples, may be missing from what decodes. With 32000
            // samples on disk, at least 16000 must come out.
            QVERIFY2(qint64(samples->size()) >= (QFileInfo(file).size() - wavHeader) / 2 - 16000,
                     qPrintable(u"%1: %2 samples"_s.arg(file).arg(samples->size())));
        }

        TranscriptionQueue queue(fixture.services());
        // An optional tells "not called back yet" from "called back with nothing recovered", which
        // is an empty list.
        std::optional<QList<TranscriptKind>> recovered;
        const auto noteRecovered = [&](const QList<TranscriptKind> &kinds) { recovered = kinds; };
        qelo::jobs::recoverInterruptedRecordings(servicesOf(fixture, queue), &queue, noteRecovered);
        QVERIFY(QTest::qWaitFor([&] { return recovered.has_value(); }, 20000));
        QCOMPARE(*recovered, QList{TranscriptKind::meeting});
        QCOMPARE(fixture.storedTranscripts(), 1);
        QCOMPARE(queue.jobs().size(), 1);
        auto *transcript = fixture.store->transcript(*queue.jobs().first().transcriptID);
        QVERIFY(transcript);
        QCOMPARE(transcript->kind(), TranscriptKind::meeting);
        // "meeting-" takes the first 8 characters; the stamp after it has 8 digits, a hyphen and 6
        // digits, 15 in all. The start time is rebuilt from the file name, since the killed child
        // could hand over nothing else.
        const QString stamp = QFileInfo(files[0]).fileName().mid(8, 15);
        const QDateTime start = QLocale::c().toDateTime(stamp, u"yyyyMMdd-HHmmss"_s);
        QCOMPARE(transcript->createdAt(), start);
        QCOMPARE(transcript->title(), qelo::jobs::recoveredRecordingTitle(TranscriptKind::meeting, start));
        // Only the file named by the transcript is left, so recovery clears away the tracks just
        // as a normal stop does.
        QCOMPARE(fixture.recordingFiles(), QStringList{*transcript->audioFileName()});
        const auto samples =
            qelo::audio::AudioDecoder::decode(QDir(fixture.recordings()).filePath(*transcript->audioFileName()));
        QVERIFY(samples);
        // Everything up to the last second written is in the mix.
        QVERIFY2(qint64(samples->size()) >= written - 16000,
                 qPrintable(u"%1 of %2 samples"_s.arg(samples->size()).arg(written)));

        // Once stored, the recording is its transcript's: a second start finds nothing.
        recovered.reset();
        // The answer is read right after the call, without a wait: with nothing to recover, the
        // callback comes before the function returns. The reset above keeps the first answer from
        // counting here.
        qelo::jobs::recoverInterruptedRecordings(servicesOf(fixture, queue), &queue, noteRecovered);
        QCOMPARE(recovered, std::optional<QList<TranscriptKind>>(QList<TranscriptKind>{}));
        QCOMPARE(fixture.storedTranscripts(), 1);

        // The recorder of that kind tells the user what was recovered.
        MeetingRecorder meetings(servicesOf(fixture, queue), TranscriptKind::meeting);
        meetings.noteRecovered(1);
        QVERIFY(meetings.notice() && !meetings.notice()->isEmpty());
    }

    // A recording whose track can no longer be written (a full disk, a folder turned read-only) stops at once,
    // says why, and keeps what was written: stored and queued when the store can take it, otherwise left for
    // the next start. A file-size limit stands in for the full disk: writes past it fail at once.
    void recordingThatCannotBeWrittenStopsAndKeepsWhatWasWritten()
    {
        Fixture fixture;
        TranscriptionQueue queue(fixture.services());
        MeetingRecorder recorder(servicesOf(fixture, queue), TranscriptKind::memo);
        QSignalSpy finished(&recorder, &MeetingRecorder::recordingFinished);
        // Going past the file-size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with EFBIG, an error the recorder can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process, so the old value is kept and put back; otherwise
        // the store and the tests after this one would run into it too.
        rlimit original{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
        // The store's own files may grow again once the recording has stopped.
        connect(&recorder, &MeetingRecorder::phaseChanged, this, [&original](const MeetingRecorder::Phase &phase) {
            if (phase.kind == MeetingRecorder::Phase::Kind::finishing)
                setrlimit(RLIMIT_FSIZE, &original);
        });
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::recording);
        playTone();
        const QString mic = QDir(fixture.recordings())
                                .filePath(MeetingRecorder::micFileName(TranscriptKind::memo,
                                                                       MeetingRecorder::recordingStamp(recorder.phase().since)));
        QVERIFY(QTest::qWaitFor([&] { return holdsSeconds(mic, 1); }, 20000));
        rlimit limited = original;
        // Leaves room for another half second: a file of 32044 bytes may grow to 48044. Only the
        // soft limit is lowered, because a lowered hard limit could not be raised again without
        // privileges.
        limited.rlim_cur = rlim_t(QFileInfo(mic).size() + bytesPerSecond / 2);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);

        // Nobody calls stopRecording here; the failed write alone has to end the recording.
        QVERIFY(finished.wait(20000));
        setrlimit(RLIMIT_FSIZE, &original);
        // The phase is idle and not failed, because the store accepted the memo. The reason for
        // the early end is given in the notice instead.
        QCOMPARE(recorder.phase(), MeetingRecorder::Phase::idle());
        QVERIFY(recorder.notice());
        QVERIFY2(recorder.notice()->contains(qelo::audio::writeFailureReason(qelo::audio::WriteFailure::fileTooLarge)),
                 qPrintable(*recorder.notice()));
        // What fitted is the memo's audio, stored and queued.
        QCOMPARE(fixture.storedTranscripts(), 1);
        QCOMPARE(queue.jobs().size(), 1);
        const auto samples = qelo::audio::AudioDecoder::decode(mic);
        QVERIFY(samples);
        QVERIFY2(samples->size() >= 16000, qPrintable(QString::number(samples->size())));
        // The file cannot hold more than the limit let through, at two bytes a sample.
        QVERIFY(qint64(samples->size()) * 2 <= qint64(limited.rlim_cur));
    }
};

// Written out in place of a QTEST macro, because the child mode must be recognised before Qt Test
// reads the arguments.
int main(int argc, char **argv)
{
    // More than two arguments are required, so argv[2], the folder, exists when the child reads
    // it.
    if (argc > 2 && std::strcmp(argv[1], "--record-until-killed") == 0)
        return recordUntilKilled(argc, argv);
    QCoreApplication app(argc, argv);
    tst_MeetingRecording test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MeetingRecording.moc"
