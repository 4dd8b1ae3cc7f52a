/*
 * Checks what becomes of the sound tracks of a recording, both after a normal stop and after a
 * crash, and how MeetingRecorder behaves when it cannot start. writeTrack puts files in a chosen
 * condition into a temporary folder, the mixdown or recovery functions work on them, and decoded
 * reads the result back. The tests then compare the names left in the folder, the length in 16 kHz
 * samples and the level. Notices about files set aside are shared by the whole process, so the
 * recovery test empties them before it starts.
 */
#include "../audio/MediaFixtures.h"

#include "audio/AudioDecoder.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/RecordingMixdown.h"
#include "jobs/RecordingRecovery.h"

#include "app/SetAside.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using qelo::jobs::MeetingRecorder;
using qelo::jobs::mixDownRecording;
using qelo::store::TranscriptKind;

namespace {

// The conditions differ in what can be saved. An empty track has a valid header and no sound, an
// unreadable one has no usable header, and neverUpdated has sound behind a header that denies it.
enum class Track { absent, empty, unreadable, tone, neverUpdated, over4GB };

// The sound is one constant value, so a single sample is enough to tell the level of a track or of
// a mix. The length is ignored for over4GB, which starts from one second of sound.
void writeTrack(const QString &path, Track track, double seconds, float value)
{
    switch (track) {
    case Track::absent:
        return;
    case Track::empty:
        fixtures::writeWav(path, 16000, 1, {});
        return;
    case Track::unreadable: {
        // Only the first four bytes look like a WAV file; no format or data part follows.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("RIFF but nothing a reader understands");
        return;
    }
    case Track::tone:
        // Three seconds, for example, give 48000 samples.
        fixtures::writeWav(path, 16000, 1, std::vector<float>(size_t(seconds * 16000), value));
        return;
    case Track::over4GB: {
        // A whole header, then more than a header's lengths can count (sparse: it takes no room on disk).
        fixtures::writeWav(path, 16000, 1, std::vector<float>(16000, value));
        QFile file(path);
        // ReadWrite keeps the header just written, where WriteOnly would cut the file to nothing.
        // The new size is 4294967312 bytes, above the 4294967295 that a 32-bit length can hold.
        if (file.open(QIODevice::ReadWrite))
            file.resize((qint64(1) << 32) + 16);
        return;
    }
    case Track::neverUpdated: {
        // Killed before the writer first updated its header: both lengths still say nothing was written.
        fixtures::writeWav(path, 16000, 1, std::vector<float>(size_t(seconds * 16000), value));
        QFile file(path);
        if (file.open(QIODevice::ReadWrite)) {
            const QByteArray zero(4, '\0');
            // In the plain 44-byte WAV header the length of the whole lies at byte 4 and that of
            // the sound data at byte 40, four bytes each. The samples stay untouched, so a repair
            // can work the lengths out from the file size.
            file.seek(4);
            file.write(zero);
            file.seek(40);
            file.write(zero);
        }
        return;
    }
    }
}

// A failed decode gives an empty vector. Callers compare the size before they use front() or
// back(), which are undefined on an empty one.
std::vector<float> decoded(const QString &path)
{
    auto samples = qelo::audio::AudioDecoder::decode(path);
    return samples ? *samples : std::vector<float>{};
}

} // namespace

// Lets the test data columns and QFETCH carry these types. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Track)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_MeetingRecorder : public QObject
{
    Q_OBJECT

private slots:
    // The microphone tone lasts 2 seconds and the system tone 3, so the expected 32000 or 48000
    // samples also tell which track the kept file came from.
    void mixdown_data()
    {
        QTest::addColumn<Track>("mic");
        QTest::addColumn<Track>("system");
        QTest::addColumn<QString>("kept");     // the name left in the folder
        QTest::addColumn<bool>("systemMissing");
        QTest::addColumn<qsizetype>("samples"); // in the kept file

        QTest::newRow("memo: the microphone file as it is")
            << Track::tone << Track::absent << u"memo-1-mic.wav"_s << false << qsizetype(32000);
        // The flag means that system sound was asked for but has nothing in it. In the memo row it
        // was not asked for, so the flag stays false.
        QTest::newRow("empty system sound: the microphone file, with the notice")
            << Track::tone << Track::empty << u"memo-1-mic.wav"_s << true << qsizetype(32000);
        QTest::newRow("unreadable system sound counts as empty")
            << Track::tone << Track::unreadable << u"memo-1-mic.wav"_s << true << qsizetype(32000);
        QTest::newRow("empty microphone: the system file, no notice")
            << Track::empty << Track::tone << u"memo-1-system.wav"_s << false << qsizetype(48000);
        QTest::newRow("both: the mix, as long as the longer")
            << Track::tone << Track::tone << u"memo-1.wav"_s << false << qsizetype(48000);
    }
    void mixdown()
    {
        QFETCH(Track, mic);
        QFETCH(Track, system);
        QFETCH(QString, kept);
        QFETCH(bool, systemMissing);
        QFETCH(qsizetype, samples);
        QTemporaryDir dir;
        const QString micPath = dir.filePath(u"memo-1-mic.wav"_s);
        const QString systemPath = dir.filePath(u"memo-1-system.wav"_s);
        writeTrack(micPath, mic, 2, 0.25f);
        writeTrack(systemPath, system, 3, 0.25f);

        // An absent system track is passed as no path at all, not as a path to a file that is not
        // there. This is how a recording without system sound is told from one whose system sound
        // is empty.
        const auto result = mixDownRecording(micPath, system == Track::absent ? std::nullopt : std::optional(systemPath));
        QVERIFY(result);
        QCOMPARE(result->kept, dir.filePath(kept));
        QCOMPARE(result->systemMissing, systemMissing);
        // One file must be left: the sources of a mix and an unusable track are removed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kept});
        QCOMPARE(qsizetype(decoded(result->kept).size()), samples);
    }

    void mixingSumsAndClamps_data()
    {
        QTest::addColumn<float>("mic");
        QTest::addColumn<float>("system");
        QTest::addColumn<float>("mixed");
        QTest::newRow("sum") << 0.25f << 0.25f << 0.5f;
        // The sum of 1.3 is held at 1.0, and in the next row -1.3 at -1.0.
        QTest::newRow("clamped above") << 0.8f << 0.5f << 1.0f;
        QTest::newRow("clamped below") << -0.9f << -0.4f << -1.0f;
    }
    void mixingSumsAndClamps()
    {
        QFETCH(float, mic);
        QFETCH(float, system);
        QFETCH(float, mixed);
        QTemporaryDir dir;
        const QString micPath = dir.filePath(u"meeting-1-mic.wav"_s);
        const QString systemPath = dir.filePath(u"meeting-1-system.wav"_s);
        // The microphone track is a second shorter than the system track, so the first sample
        // comes from both and the last from the system alone.
        writeTrack(micPath, Track::tone, 1, mic);
        writeTrack(systemPath, Track::tone, 2, system);
        const auto result = mixDownRecording(micPath, systemPath);
        QVERIFY(result);
        const std::vector<float> samples = decoded(result->kept);
        QCOMPARE(samples.size(), size_t(32000));
        // The tolerance allows for rounding when samples are stored in the file and read back.
        QVERIFY(std::abs(samples.front() - mixed) < 1e-3);
        // Past the microphone's end only the system sound is left.
        QVERIFY(std::abs(samples.back() - system) < 1e-3);
    }

    void mixIsWrittenInChunks()
    {
        QTemporaryDir dir;
        const QString micPath = dir.filePath(u"meeting-1-mic.wav"_s);
        const QString systemPath = dir.filePath(u"meeting-1-system.wav"_s);
        writeTrack(micPath, Track::tone, 25, 0.1f);
        writeTrack(systemPath, Track::tone, 12, 0.1f);
        QList<qsizetype> chunks;
        QVERIFY(mixDownRecording(micPath, systemPath, [&](qsizetype length) { chunks << length; }));
        // 25 seconds are 400000 samples: two chunks of 160000 and a rest of 80000. The system
        // track ends at sample 192000, inside the second chunk, so the mix must carry on when one
        // source runs out within a chunk.
        QCOMPARE(chunks, (QList<qsizetype>{160000, 160000, 80000}));
    }

    void withoutMicrophoneFileTheMixdownFails()
    {
        // A missing system track is acceptable, but with no microphone path either there is
        // nothing to keep, and the result is an error.
        QVERIFY(!mixDownRecording(std::nullopt, std::nullopt));
    }

    void fileNamesUseAFixedStamp()
    {
        const QLocale previous;
        // This locale can write numbers with other digits. The stamp must not follow it, because
        // recovery reads date and time back out of the file names.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const QDateTime start(QDate(2025, 1, 2), QTime(15, 4, 5));
        const QString stamp = MeetingRecorder::recordingStamp(start);
        // Put back before the first comparison: a failed QCOMPARE leaves the function at once, and
        // the later tests would then run in the wrong locale.
        QLocale::setDefault(previous);
        QCOMPARE(stamp, u"20250102-150405"_s);
        QCOMPARE(MeetingRecorder::micFileName(TranscriptKind::meeting, stamp), u"meeting-20250102-150405-mic.wav"_s);
        QCOMPARE(MeetingRecorder::systemFileName(TranscriptKind::memo, stamp), u"memo-20250102-150405-system.wav"_s);
    }

    void defaultsFollowTheKind()
    {
        QTemporaryDir dir;
        // The folder is given as a callback, and the lambda holds a reference to dir, which
        // therefore has to outlive both recorders.
        MeetingRecorder meeting({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::meeting);
        MeetingRecorder memo({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::memo);
        QVERIFY(meeting.includeSystemAudio() && meeting.identifySpeakers() && !meeting.translate());
        QVERIFY(!memo.includeSystemAudio() && !memo.identifySpeakers() && !memo.translate());
        // The level history has its full 48 entries from the start, all silent, so it is not empty
        // before recording.
        QCOMPARE(memo.micLevels(), QList<float>(48, 0.0f));
        QCOMPARE(memo.phase(), MeetingRecorder::Phase::idle());
    }

    void failedStartLeavesNothingBehind()
    {
        // No audio server runs for unit tests, so the microphone cannot start.
        QTemporaryDir dir;
        MeetingRecorder recorder({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::memo);
        recorder.startRecording();
        // Read straight after the call without running the event loop: this failure is reported
        // before startRecording returns.
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QCOMPARE(recorder.phase().message, u"找不到可用的麥克風。"_s);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(recorder.micLevel(), 0.0f);
        QCOMPARE(recorder.systemLevel(), 0.0f);
        QCOMPARE(recorder.micLevels(), QList<float>(48, 0.0f));

        // A start after a failure tries again; a stop while not recording does nothing.
        QSignalSpy phases(&recorder, &MeetingRecorder::phaseChanged);
        recorder.stopRecording();
        // The phase stays failed, and no signal is sent for a stop that changes nothing.
        QCOMPARE(phases.size(), 0);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // What a recording cut short by a crash left in the folder, and the one file it becomes.
    void interruptedRecordingIsCompleted_data()
    {
        // Here mixed is the file without a suffix, in which the two tracks are joined.
        QTest::addColumn<Track>("mic");
        QTest::addColumn<Track>("system");
        QTest::addColumn<Track>("mixed");
        QTest::addColumn<std::optional<QString>>("kept");
        // Length and level together tell where the result came from. The microphone track is 3
        // seconds, the system track 2 and an existing mix 1, all at 0.25. So 3 seconds at 0.5 is a
        // new mix, 3 at 0.25 the microphone alone, and 1 at 0.25 the old mix left as it was.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<float>("level");
        // Only the beginning of what follows the stem: the name goes on with a time that the test
        // cannot know beforehand.
        QTest::addColumn<QStringList>("setAside");
        const auto name = [](const char *suffix) { return std::optional(u"meeting-20250102-030405"_s + QLatin1StringView(suffix)); };
        QTest::newRow("microphone alone") << Track::tone << Track::absent << Track::absent << name("-mic.wav") << 3.0 << 0.25f << QStringList();
        QTest::newRow("header never updated") << Track::neverUpdated << Track::absent << Track::absent << name("-mic.wav") << 3.0 << 0.25f << QStringList();
        // The system track must have its header mended before mixing; otherwise it would count as
        // empty and the level would stay at 0.25.
        QTest::newRow("both tracks are mixed") << Track::tone << Track::neverUpdated << Track::absent << name(".wav") << 3.0 << 0.5f << QStringList();
        // With both sources still there the mix may have stopped halfway, so its single second is
        // not trusted and the result has the full 3 seconds.
        QTest::newRow("a cut-off mix is made again") << Track::tone << Track::tone << Track::tone << name(".wav") << 3.0 << 0.5f << QStringList();
        // One source is already gone, and sources go only after the mix is complete, so the mix is
        // kept and the remaining source is removed.
        QTest::newRow("a whole mix keeps, its leftover source goes") << Track::absent << Track::tone << Track::tone << name(".wav") << 1.0 << 0.25f << QStringList();
        QTest::newRow("system sound alone") << Track::absent << Track::tone << Track::absent << name("-system.wav") << 2.0 << 0.25f << QStringList();
        // No file is kept, but the recovery still succeeds, and the empty tracks are cleared away
        // without a notice.
        QTest::newRow("nothing recorded") << Track::empty << Track::empty << Track::absent << std::optional<QString>() << 0.0 << 0.0f << QStringList();
        QTest::newRow("an empty system track") << Track::tone << Track::empty << Track::absent << name("-mic.wav") << 3.0 << 0.25f << QStringList();
        // What cannot be mended may still hold the recording: it is set aside, never deleted.
        QTest::newRow("a track without its header is set aside")
            << Track::unreadable << Track::tone << Track::absent << name("-system.wav") << 2.0 << 0.25f
            << QStringList{u"-mic.wav.no-header-"_s};
        QTest::newRow("a track over 4 GB is set aside")
            << Track::over4GB << Track::absent << Track::absent << std::optional<QString>() << 0.0 << 0.0f
            << QStringList{u"-mic.wav.over-4GB-"_s};
        QTest::newRow("a mix that cannot be read leaves its source")
            << Track::absent << Track::tone << Track::unreadable << name("-system.wav") << 2.0 << 0.25f
            << QStringList{u".wav.no-header-"_s};
    }

    void interruptedRecordingIsCompleted()
    {
        QFETCH(Track, mic);
        QFETCH(Track, system);
        QFETCH(Track, mixed);
        QFETCH(std::optional<QString>, kept);
        QFETCH(double, seconds);
        QFETCH(float, level);
        QFETCH(QStringList, setAside);
        QTemporaryDir dir;
        const QString stem = dir.filePath(u"meeting-20250102-030405"_s);
        (void)qelo::app::takeToldNotices();
        writeTrack(stem + u"-mic.wav"_s, mic, 3, 0.25f);
        writeTrack(stem + u"-system.wav"_s, system, 2, 0.25f);
        writeTrack(stem + u".wav"_s, mixed, 1, 0.25f);

        // The second argument lists names that stored transcripts own; it is empty here, so
        // nothing is held back. Up to three files with the same stem make one found recording.
        const auto found = qelo::jobs::findInterruptedRecordings(dir.path(), {});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().kind, TranscriptKind::meeting);
        QCOMPARE(found.first().start, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        const auto completed = qelo::jobs::completeInterruptedRecording(found.first());
        // There are two layers: the outer one says whether the recovery worked, the inner one
        // whether there is a file to keep. A recording with nothing in it succeeds with an empty
        // inner value.
        QVERIFY(completed);
        QCOMPARE(completed->has_value(), kept.has_value());
        // Only the kept file is left, and what was set aside: named for why and when, and told once.
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QStringList aside;
        for (const QString &file : std::as_const(left))
            for (const QString &suffix : std::as_const(setAside))
                if (file.startsWith(u"meeting-20250102-030405"_s + suffix))
                    aside << file;
        QCOMPARE(aside.size(), setAside.size());
        // Removed in a second pass, because the loop above is still walking through the list.
        for (const QString &file : std::as_const(aside))
            left.removeOne(file);
        QCOMPARE(left, kept ? QStringList{*kept} : QStringList());
        // What earlier rows had told was taken at the start, so the count belongs to this row
        // alone.
        const QStringList told = qelo::app::takeToldNotices();
        QCOMPARE(told.size(), setAside.size());
        // A row sets aside one file at most, so pairing notices and files by index cannot mix them
        // up.
        for (qsizetype i = 0; i < told.size(); ++i)
            QVERIFY2(told.at(i).contains(dir.filePath(aside.at(i))), qPrintable(told.at(i)));
        // Leaves before the inner value is read, as it is empty in these rows.
        if (!kept)
            return;
        QCOMPARE(**completed, dir.filePath(*kept));
        const std::vector<float> samples = decoded(**completed);
        QCOMPARE(qsizetype(samples.size()), qsizetype(seconds * 16000));
        QVERIFY(std::abs(samples.front() - level) < 0.001f);
    }

    void onlyTheRecordersOwnUnownedFilesAreFound()
    {
        QTemporaryDir dir;
        // Four of these eight names are passed over: one is owned by a stored memo, one is a UUID,
        // one has no valid stamp and one has an unknown prefix. The other four make three
        // recordings, as the two meeting tracks share a stamp.
        for (const QString &name : {u"memo-20250102-030405-mic.wav"_s, u"meeting-20250101-100000-mic.wav"_s,
                                   u"meeting-20250101-100000-system.wav"_s, u"memo-20240101-000000.wav"_s,
                                   u"memo-20230101-000000.wav"_s, u"6F9619FF-8B86-D011-B42D-00C04FC964FF.wav"_s,
                                   u"memo-notastamp-mic.wav"_s, u"dictation-20250102-030405-mic.wav"_s})
            writeTrack(dir.filePath(name), Track::tone, 1, 0.25f);
        // The oldest one belongs to a stored memo.
        const auto found = qelo::jobs::findInterruptedRecordings(dir.path(), {u"memo-20230101-000000.wav"_s});
        QCOMPARE(found.size(), 3);
        // The results run from the oldest stamp to the newest, whatever order the files were
        // written in: 2024 first, then 1 and 2 January 2025.
        QCOMPARE(found[0].mixedPath, std::optional(dir.filePath(u"memo-20240101-000000.wav"_s)));
        QCOMPARE(found[1].kind, TranscriptKind::meeting);
        QVERIFY(found[1].micPath && found[1].systemPath && !found[1].mixedPath);
        QCOMPARE(found[2].kind, TranscriptKind::memo);
        QCOMPARE(found[2].micPath, std::optional(dir.filePath(u"memo-20250102-030405-mic.wav"_s)));
    }

    void recoveredTitleNamesTheKindAndTheDate()
    {
        const QDateTime start(QDate(2025, 1, 2), QTime(3, 4, 5));
        // The title is for people, so unlike the file stamp its date follows the current locale;
        // the expected text is built with that same locale.
        QCOMPARE(qelo::jobs::recoveredRecordingTitle(TranscriptKind::memo, start),
                 u"錄音 "_s + QLocale().toString(start, QLocale::ShortFormat));
        QVERIFY(qelo::jobs::recoveredRecordingTitle(TranscriptKind::meeting, start).startsWith(u"會議 "_s));
    }

    void failedStartInAMissingFolder()
    {
        MeetingRecorder recorder({.recordingsDirectory = [] { return u"/nonexistent/qelo/recordings"_s; }},
                                 TranscriptKind::meeting);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        // Both the folder and the microphone are unavailable here, so the test asks for some
        // message and does not fix which of the two it names.
        QVERIFY(!recorder.phase().message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingRecorder)
#include "tst_MeetingRecorder.moc"
