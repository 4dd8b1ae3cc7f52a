#include "../audio/MediaFixtures.h"

#include "audio/AudioDecoder.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/RecordingMixdown.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using qelo::jobs::MeetingRecorder;
using qelo::jobs::mixDownRecording;
using qelo::store::TranscriptKind;

namespace {

enum class Track { absent, empty, unreadable, tone };

void writeTrack(const QString &path, Track track, double seconds, float value)
{
    switch (track) {
    case Track::absent:
        return;
    case Track::empty:
        fixtures::writeWav(path, 16000, 1, {});
        return;
    case Track::unreadable: {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("RIFF but nothing a reader understands");
        return;
    }
    case Track::tone:
        fixtures::writeWav(path, 16000, 1, std::vector<float>(size_t(seconds * 16000), value));
        return;
    }
}

std::vector<float> decoded(const QString &path)
{
    auto samples = qelo::audio::AudioDecoder::decode(path);
    return samples ? *samples : std::vector<float>{};
}

} // namespace

Q_DECLARE_METATYPE(Track)

class tst_MeetingRecorder : public QObject
{
    Q_OBJECT

private slots:
    void mixdown_data()
    {
        QTest::addColumn<Track>("mic");
        QTest::addColumn<Track>("system");
        QTest::addColumn<QString>("kept");     // the name left in the folder
        QTest::addColumn<bool>("systemMissing");
        QTest::addColumn<qsizetype>("samples"); // in the kept file

        QTest::newRow("memo: the microphone file as it is")
            << Track::tone << Track::absent << u"memo-1-mic.wav"_s << false << qsizetype(32000);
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

        const auto result = mixDownRecording(micPath, system == Track::absent ? std::nullopt : std::optional(systemPath));
        QVERIFY(result);
        QCOMPARE(result->kept, dir.filePath(kept));
        QCOMPARE(result->systemMissing, systemMissing);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kept});
        QCOMPARE(qsizetype(decoded(result->kept).size()), samples);
    }

    void mixingSumsAndClamps_data()
    {
        QTest::addColumn<float>("mic");
        QTest::addColumn<float>("system");
        QTest::addColumn<float>("mixed");
        QTest::newRow("sum") << 0.25f << 0.25f << 0.5f;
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
        writeTrack(micPath, Track::tone, 1, mic);
        writeTrack(systemPath, Track::tone, 2, system);
        const auto result = mixDownRecording(micPath, systemPath);
        QVERIFY(result);
        const std::vector<float> samples = decoded(result->kept);
        QCOMPARE(samples.size(), size_t(32000));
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
        QCOMPARE(chunks, (QList<qsizetype>{160000, 160000, 80000}));
    }

    void withoutMicrophoneFileTheMixdownFails()
    {
        QVERIFY(!mixDownRecording(std::nullopt, std::nullopt));
    }

    void fileNamesUseAFixedStamp()
    {
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const QDateTime start(QDate(2025, 1, 2), QTime(15, 4, 5));
        const QString stamp = MeetingRecorder::recordingStamp(start);
        QLocale::setDefault(previous);
        QCOMPARE(stamp, u"20250102-150405"_s);
        QCOMPARE(MeetingRecorder::micFileName(TranscriptKind::meeting, stamp), u"meeting-20250102-150405-mic.wav"_s);
        QCOMPARE(MeetingRecorder::systemFileName(TranscriptKind::memo, stamp), u"memo-20250102-150405-system.wav"_s);
    }

    void defaultsFollowTheKind()
    {
        QTemporaryDir dir;
        MeetingRecorder meeting({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::meeting);
        MeetingRecorder memo({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::memo);
        QVERIFY(meeting.includeSystemAudio() && meeting.identifySpeakers() && !meeting.translate());
        QVERIFY(!memo.includeSystemAudio() && !memo.identifySpeakers() && !memo.translate());
        QCOMPARE(memo.micLevels(), QList<float>(48, 0.0f));
        QCOMPARE(memo.phase(), MeetingRecorder::Phase::idle());
    }

    void failedStartLeavesNothingBehind()
    {
        // No audio server runs for unit tests, so the microphone cannot start.
        QTemporaryDir dir;
        MeetingRecorder recorder({.recordingsDirectory = [&] { return dir.path(); }}, TranscriptKind::memo);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QCOMPARE(recorder.phase().message, u"找不到可用的麥克風。"_s);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(recorder.micLevel(), 0.0f);
        QCOMPARE(recorder.systemLevel(), 0.0f);
        QCOMPARE(recorder.micLevels(), QList<float>(48, 0.0f));

        // A start after a failure tries again; a stop while not recording does nothing.
        QSignalSpy phases(&recorder, &MeetingRecorder::phaseChanged);
        recorder.stopRecording();
        QCOMPARE(phases.size(), 0);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void failedStartInAMissingFolder()
    {
        MeetingRecorder recorder({.recordingsDirectory = [] { return u"/nonexistent/qelo/recordings"_s; }},
                                 TranscriptKind::meeting);
        recorder.startRecording();
        QCOMPARE(recorder.phase().kind, MeetingRecorder::Phase::Kind::failed);
        QVERIFY(!recorder.phase().message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingRecorder)
#include "tst_MeetingRecorder.moc"
