/*
 * Checks the import side of the subtitle page, from dropped URLs to the texts of a project card. A
 * drop is sorted into media and subtitle files, each media file is matched with a subtitle file by
 * name, and planImport joins this with the cues read from disk. Further tests feed job lists,
 * stored settings and plain numbers to small functions and compare the results. Most tests are
 * table driven, with a data slot that fills the rows its partner fetches. The hand-over test works
 * on a shared notification object and a pending slot that outlive a row, so it has to leave both
 * empty.
 */
#include "app/AppNotifications.h"
#include "app/JsonSettingsFormat.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "subtitles/TranscriptSubtitles.h"
#include "ui/main/RowTexts.h"
#include "ui/subtitles/ProjectCard.h"
#include "ui/subtitles/SubtitleImport.h"
#include "ui/subtitles/SubtitleProjects.h"
#include "ui/subtitles/VideoThumbnail.h"

#include <QFile>
#include <QStringEncoder>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo;
using namespace Qt::StringLiterals;
using namespace qelo::ui::subtitles;
using Job = jobs::TranscriptionJob;
using Stage = jobs::TranscriptionJob::Stage;

namespace {

// Writes `bytes` as clip.srt in `dir`; answers its path.
QString writeClip(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QFile file(dir.filePath(u"clip.srt"_s));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

// Builds URLs in a folder the tests never create: sorting and matching look at names, so no file
// has to exist.
QList<QUrl> urlsOf(const QStringList &names)
{
    QList<QUrl> urls;
    for (const QString &name : names)
        urls << QUrl::fromLocalFile(u"/media/drop/"_s + name);
    return urls;
}

// The defaults describe a new subtitle import. A transcriptID marks a job that runs again for an
// existing transcript, which finishedImport and activeSubtitleJobs treat differently.
Job subtitleJob(Stage stage, std::optional<store::RecordId> transcriptID = std::nullopt,
                store::TranscriptKind kind = store::TranscriptKind::subtitle)
{
    Job job;
    job.kind = kind;
    job.stage = stage;
    job.transcriptID = transcriptID;
    return job;
}

store::RecordId record(qint64 row)
{
    return {store::Entity::transcript, row};
}

// Two well-formed cues in UTF-8. Other tests swap the Chinese words for bytes in other encodings
// or add broken blocks around them, and they count on exactly two cues with these texts in this
// order.
const char *srt = "1\n00:00:00,000 --> 00:00:01,500\n你好\n\n2\n00:00:01,500 --> 00:00:03,000\n世界\n";

} // namespace

// The page's decisions that need no window: which subtitle file goes with which media file, what a drop
// queues, the stored options, the automatic opening, the hand-over slot and the texts of a card.
class tst_SubtitleImport : public QObject
{
    Q_OBJECT

private slots:
    void pairsSubtitleFilesWithMedia_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QStringList>("media");
        QTest::addColumn<QStringList>("paired"); // per media file, empty for none

        QTest::newRow("a language suffix pairs") << QStringList{"movie.mp4", "movie.en.srt"} << QStringList{"movie.mp4"}
                                                 << QStringList{"movie.en.srt"};
        QTest::newRow("any name that begins with the stem pairs")
            << QStringList{"movie.mp4", "movie2.srt"} << QStringList{"movie.mp4"} << QStringList{"movie2.srt"};
        // The rows from here on fix the ranking of candidates. For the stem "ep1", ep1.srt comes
        // before ep1.en.srt, and that before ep10.srt, which merely begins with the same letters.
        // Taking the first match in drop order would give ep1.mp3 the cues of episode 10.
        QTest::newRow("the exact stem wins over a longer one dropped first")
            << QStringList{"ep1.mp3", "ep10.srt", "ep1.srt"} << QStringList{"ep1.mp3"} << QStringList{"ep1.srt"};
        QTest::newRow("stem and full stop win over a longer one dropped first")
            << QStringList{"ep1.mp3", "ep10.srt", "ep1.en.srt"} << QStringList{"ep1.mp3"} << QStringList{"ep1.en.srt"};
        QTest::newRow("each episode its own file")
            << QStringList{"ep1.mp3", "ep10.mp3", "ep10.srt", "ep1.srt"} << QStringList{"ep1.mp3", "ep10.mp3"}
            << QStringList{"ep1.srt", "ep10.srt"};
        // A match does not use up the subtitle file: "ab.srt" begins with both "a" and "ab", so
        // the same URL is answered twice.
        QTest::newRow("a longer stem serves both media files")
            << QStringList{"a.mp4", "ab.mp4", "ab.srt"} << QStringList{"a.mp4", "ab.mp4"}
            << QStringList{"ab.srt", "ab.srt"};
        // With exactly one media file and one subtitle file the names no longer matter. The next
        // row has two media files, where such a guess could hit the wrong one, so nothing is
        // paired.
        QTest::newRow("one and one go together whatever their names")
            << QStringList{"a.mp4", "x.srt"} << QStringList{"a.mp4"} << QStringList{"x.srt"};
        QTest::newRow("two media and a stranger: no pairing")
            << QStringList{"a.mp4", "b.mp4", "x.srt"} << QStringList{"a.mp4", "b.mp4"} << QStringList{"", ""};
        QTest::newRow("names compare case-sensitively, so only one and one pair")
            << QStringList{"Movie.mp4", "movie.srt"} << QStringList{"Movie.mp4"} << QStringList{"movie.srt"};
        // "movie.srt" does not begin with "Movie", and the second media file rules out the
        // one-and-one pairing that the row above relies on.
        QTest::newRow("case differs and a third file: no pairing")
            << QStringList{"Movie.mp4", "movie.srt", "other.mov"} << QStringList{"Movie.mp4", "other.mov"}
            << QStringList{"", ""};
        QTest::newRow("extensions compare in lower case")
            << QStringList{"CLIP.MOV", "CLIP.SRT"} << QStringList{"CLIP.MOV"} << QStringList{"CLIP.SRT"};
        QTest::newRow("WebVTT pairs too") << QStringList{"talk.m4a", "talk.vtt"} << QStringList{"talk.m4a"}
                                          << QStringList{"talk.vtt"};
        // Of the four files only clip.mp4 counts as media and none as a subtitle file, so clip.ass
        // stays unpaired although its stem is the same.
        QTest::newRow("other files are ignored")
            << QStringList{"notes.txt", "clip.mp4", "clip.ass", "cover.jpg"} << QStringList{"clip.mp4"}
            << QStringList{""};
        QTest::newRow("subtitles alone") << QStringList{"x.srt"} << QStringList{} << QStringList{};
        QTest::newRow("every video the Files page takes")
            << QStringList{"a.mkv", "b.webm", "c.avi", "a.srt"} << QStringList{"a.mkv", "b.webm", "c.avi"}
            << QStringList{"a.srt", "", ""};
    }
    void pairsSubtitleFilesWithMedia()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, media);
        QFETCH(QStringList, paired);

        const DroppedFiles files = sortDroppedFiles(urlsOf(dropped));
        QCOMPARE(files.media, urlsOf(media));
        QStringList names;
        // matchSubtitles answers one entry per media file in the order of files.media. An entry
        // without a match becomes an empty name, which keeps the positions comparable with the
        // expected list.
        for (const std::optional<QUrl> &match : matchSubtitles(files))
            names << (match ? match->fileName() : QString());
        QCOMPARE(names, paired);
    }

    // The speech model matters only for media without cues. A drop is planned as a whole or not at
    // all, so planImport answers nullopt when there is no media, or when one media file would need
    // a model that is not ready.
    void plansWhatADropQueues_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("speechReady");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QStringList>("withCues");

        QTest::newRow("subtitles alone do nothing") << QStringList{"x.srt"} << true << false << QStringList{};
        QTest::newRow("a video with its cues needs no speech model")
            << QStringList{"clip.mp4", "clip.srt"} << false << true << QStringList{"clip.mp4"};
        QTest::newRow("a video alone needs a speech model") << QStringList{"clip.mp4"} << false << false
                                                            << QStringList{};
        QTest::newRow("a video alone with a model") << QStringList{"clip.mp4"} << true << true << QStringList{};
        // clip.mp4 has its cues, but other.mp4 would need recognition, so clip.mp4 is not queued
        // either.
        QTest::newRow("one file without cues stops the whole drop without a model")
            << QStringList{"clip.mp4", "clip.srt", "other.mp4"} << false << false << QStringList{};
        // In this and the next two rows the names differ, yet the one-and-one rule pairs the
        // files. The subtitle file then yields no cues, and the video is still queued because a
        // model is ready.
        QTest::newRow("a subtitle file that is not UTF-8 leaves the video to recognition")
            << QStringList{"clip.mp4", "latin.srt"} << true << true << QStringList{};
        QTest::newRow("a subtitle file without cues leaves the video to recognition")
            << QStringList{"clip.mp4", "empty.srt"} << true << true << QStringList{};
        QTest::newRow("a subtitle file that is gone leaves the video to recognition")
            << QStringList{"clip.mp4", "missing.srt"} << true << true << QStringList{};
    }
    void plansWhatADropQueues()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, speechReady);
        QFETCH(bool, queued);
        QFETCH(QStringList, withCues);

        QTemporaryDir dir;
        // QVERIFY leaves its function with a bare return, so this lambda has to return void.
        const auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        // All three files are written for every row, and the row picks among them by name.
        // missing.srt is never written, which makes it the file that is gone.
        write(u"clip.srt"_s, srt);
        // The byte E9 opens a three-byte sequence in UTF-8, but a line break follows it here, so
        // the text cannot be decoded.
        write(u"latin.srt"_s, QByteArray(srt).replace("你好", "caf\xe9"));
        write(u"empty.srt"_s, "no cues here\n");
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(dir.filePath(name));

        const std::optional<ImportPlan> plan = planImport(urls, speechReady);
        QCOMPARE(plan.has_value(), queued);
        // A missing plan was already compared with the expectation above, and there is nothing
        // further to look at.
        if (!plan)
            return;
        // The cues are keyed by the URL of the media file, not of the subtitle file. Walking
        // plan->media gives the names in drop order, whatever order the cues container has.
        QStringList names;
        for (const QUrl &url : plan->media)
            if (plan->cues.contains(url))
                names << url.fileName();
        QCOMPARE(names, withCues);
        if (!withCues.isEmpty()) {
            const auto cues = plan->cues.value(QUrl::fromLocalFile(dir.filePath(withCues.first())));
            QCOMPARE(cues.size(), 2);
            QCOMPARE(cues.at(1).text, u"世界"_s);
        }
    }

    // Subtitle files are read as UTF-8 only; text in another encoding is refused as such, never read as
    // something else and never taken for a file without cues.
    void readsOnlyUtf8Text_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome");
        using Outcome = SubtitleFileCues::Outcome;
        const QString text = QString::fromUtf8(srt);
        // The encoder's result is converted lazily and refers to the local encoder, so it is
        // turned into a QByteArray before the lambda returns.
        const auto utf16 = [&](QStringConverter::Encoding encoding, bool bom) {
            QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        // 你好 and 世界 in Big5 and in GBK.
        const QByteArray big5 = QByteArray(srt).replace("你好", "\xa7\x41\xa6\x6e").replace("世界", "\xa5\x40\xac\xc9");
        // In GBK the lead byte C4 is followed by E3, which is no continuation byte, so decoding as
        // UTF-8 fails at the first Chinese character.
        const QByteArray gbk = QByteArray(srt).replace("你好", "\xc4\xe3\xba\xc3").replace("世界", "\xca\xc0\xbd\xe7");
        QTest::newRow("UTF-8") << QByteArray(srt) << int(Outcome::cues);
        // The mark must not spoil the first block: both cues are expected, and the first one still
        // reads 你好.
        QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf") + srt << int(Outcome::cues);
        QTest::newRow("Big5") << big5 << int(Outcome::notUtf8);
        QTest::newRow("GBK") << gbk << int(Outcome::notUtf8);
        QTest::newRow("UTF-16LE with a byte-order mark") << utf16(QStringConverter::Utf16LE, true) << int(Outcome::notUtf8);
        QTest::newRow("UTF-16BE with a byte-order mark") << utf16(QStringConverter::Utf16BE, true) << int(Outcome::notUtf8);
        // Strict decoding alone would not refuse this text. 你好 is stored as 60 4F 7D 59 and 世界 as
        // 16 4E 4C 75, all below 80, so the bytes form valid UTF-8. What sets the file apart is
        // the zero byte that follows each ASCII character.
        QTest::newRow("UTF-16LE without one") << utf16(QStringConverter::Utf16LE, false) << int(Outcome::notUtf8);
        QTest::newRow("Latin-1") << QByteArray(srt).replace("你好", "caf\xe9") << int(Outcome::notUtf8);
        QTest::newRow("UTF-8 without cues") << QByteArray("no cues here\n") << int(Outcome::noCues);
        // An empty file was read successfully, so it counts as one without cues and not as
        // unreadable.
        QTest::newRow("empty") << QByteArray() << int(Outcome::noCues);
    }
    void readsOnlyUtf8Text()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString path = writeClip(dir, bytes);
        QList<double> reported;
        const SubtitleFileCues read = readSubtitleFile(path, [&](double f) { reported << f; });
        QCOMPARE(int(read.outcome), outcome);
        if (read.outcome == SubtitleFileCues::Outcome::cues) {
            QCOMPARE(read.cues.size(), 2);
            QCOMPARE(read.cues.at(0).text, u"你好"_s);
        }
        // Progress may repeat a value but must not go back. An empty list passes too, so a short
        // file is free to report nothing.
        QVERIFY(std::ranges::is_sorted(reported));
        QVERIFY(std::ranges::all_of(reported, [](double f) { return f >= 0 && f <= 1; }));
        // The folder holds only clip.srt, so this path cannot be opened. That outcome is kept
        // apart from a file that opens but has no cues.
        QCOMPARE(int(readSubtitleFile(dir.filePath(u"missing.srt"_s)).outcome), int(SubtitleFileCues::Outcome::unreadable));
    }

    // What a file could not give is told: nothing readable, a missing file, blocks left out.
    void tellsWhatTheFileCouldNotGive_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("notice");
        const QString name = u"clip.srt"_s;
        QTest::newRow("every block read") << QByteArray(srt) << 0 << QString();
        // Nothing was skipped here, yet the user is told: the notice depends on the outcome as
        // well as on the number of blocks left out.
        QTest::newRow("empty") << QByteArray() << 0 << noCuesMessage(name);
        // The sample ends its last line, so the added line break makes the blank line that
        // separates block 3. Its start time has an "x" for a digit, which costs this one block
        // while the two before it are kept.
        QTest::newRow("a timing line that cannot be read")
            << QByteArray(srt) + "\n3\n00:00:0x,000 --> 00:00:05,000\n壞的\n" << 1 << skippedCuesMessage(name, 1);
        // The broken blocks come first, so reading has to recover and go on to the good cues. The
        // first has a valid timing line but no text, the second a text but no valid times, and
        // both count as skipped.
        QTest::newRow("a cue without text and one with a bad timing line")
            << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\n2\nnot --> a time\n文字\n\n") + srt << 2
            << skippedCuesMessage(name, 2);
    }
    void tellsWhatTheFileCouldNotGive()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, skipped);
        QFETCH(QString, notice);
        QTemporaryDir dir;
        const SubtitleFileCues read = readSubtitleFile(writeClip(dir, bytes));
        QCOMPARE(int(read.skipped), skipped);
        // No notice becomes a null string, which equals the empty expectation of the first row.
        QCOMPARE(readingNotice(u"clip.srt"_s, read).value_or(QString()), notice);
        QVERIFY(readingNotice(u"gone.srt"_s, readSubtitleFile(dir.filePath(u"gone.srt"_s))));
    }

    // Uses a file long enough for several progress steps, first read to its end and then stopped
    // from inside the progress callback.
    void readingReportsProgressAndStops()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"long.srt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first arg fills both %1 and the second both %2, padded to two digits. For i = 65 the
        // block is number 66 and runs from 00:00:05,000 to 00:00:05,500. Times start over every 60
        // blocks, so cues out of time order must be kept as well.
        for (int i = 0; i < 20000; ++i)
            file.write(u"%1\n00:00:%2,000 --> 00:00:%2,500\n第 %1 句\n\n"_s.arg(i + 1).arg(i % 60, 2, 10, u'0').toUtf8());
        // Closing flushes the buffered blocks; the reader opens the file anew by its name.
        file.close();
        QList<double> reported;
        const SubtitleFileCues read = readSubtitleFile(file.fileName(), [&](double f) { reported << f; });
        QCOMPARE(read.cues.size(), 20000);
        QVERIFY2(reported.size() >= 4, "a long file is told in several steps");
        QVERIFY(std::ranges::is_sorted(reported));

        // The stop is requested at the first report above 0.3, with a good part of the file still
        // unread. The cues read up to then are dropped, so a caller never gets half a file.
        std::stop_source stop;
        const SubtitleFileCues stopped = readSubtitleFile(file.fileName(), [&](double f) {
            if (f > 0.3)
                stop.request_stop();
        }, stop.get_token());
        QCOMPARE(int(stopped.outcome), int(SubtitleFileCues::Outcome::stopped));
        QVERIFY(stopped.cues.isEmpty());
    }

    // An invalid QVariant means the key is absent. A missing or unknown language reads as
    // autoDetect and a missing or unknown target as no translation, so a damaged settings file
    // cannot yield an undefined option.
    void importOptionsRoundTrip_data()
    {
        QTest::addColumn<QVariant>("storedLanguage");
        QTest::addColumn<QVariant>("storedTarget");
        QTest::addColumn<app::SpokenLanguage>("language");
        QTest::addColumn<std::optional<app::TranslationTarget>>("target");

        QTest::newRow("nothing stored") << QVariant() << QVariant() << app::SpokenLanguage::autoDetect
                                        << std::optional<app::TranslationTarget>();
        QTest::newRow("stored codes") << QVariant(u"cantonese"_s) << QVariant(u"zh-Hant"_s)
                                      << app::SpokenLanguage::cantonese
                                      << std::optional(app::TranslationTarget::traditionalChinese);
        QTest::newRow("strings that name nothing") << QVariant(u"klingon"_s) << QVariant(u"english"_s)
                                                   << app::SpokenLanguage::autoDetect
                                                   << std::optional<app::TranslationTarget>();
        QTest::newRow("case matters") << QVariant(u"Japanese"_s) << QVariant(u"JA"_s)
                                      << app::SpokenLanguage::autoDetect << std::optional<app::TranslationTarget>();
    }
    void importOptionsRoundTrip()
    {
        QFETCH(QVariant, storedLanguage);
        QFETCH(QVariant, storedTarget);
        QFETCH(app::SpokenLanguage, language);
        QFETCH(std::optional<app::TranslationTarget>, target);

        QTemporaryDir dir;
        const QString path = dir.filePath(u"defaults.json"_s);
        {
            // The inner scope destroys this object, which writes its pending values to the file
            // before the next one is opened on it. The keys are set directly, since the store
            // functions take enum values and could not write an unknown string.
            QSettings defaults(path, app::jsonSettingsFormat());
            if (storedLanguage.isValid())
                defaults.setValue(QLatin1StringView(languageKey), storedLanguage);
            if (storedTarget.isValid())
                defaults.setValue(QLatin1StringView(translateToKey), storedTarget);
        }
        QSettings defaults(path, app::jsonSettingsFormat());
        QCOMPARE(readImportLanguage(defaults), language);
        QCOMPARE(readImportTarget(defaults), target);

        // Every value written reads back; no translation removes the key.
        for (const app::SpokenLanguage each : app::allCases<app::SpokenLanguage>()) {
            storeImportLanguage(defaults, each);
            // Reads through a second QSettings object on the same path. Objects on one file within
            // a process share their changes, so the value is visible here without a sync.
            QCOMPARE(readImportLanguage(QSettings(path, app::jsonSettingsFormat())), each);
        }
        for (const app::TranslationTarget each : app::allCases<app::TranslationTarget>()) {
            storeImportTarget(defaults, each);
            defaults.sync();
            QCOMPARE(readImportTarget(QSettings(path, app::jsonSettingsFormat())), std::optional(each));
        }
        storeImportTarget(defaults, std::nullopt);
        // No translation is stored as an absent key, not as an empty value, so contains has to
        // answer false.
        defaults.sync();
        QVERIFY(!QSettings(path, app::jsonSettingsFormat()).contains(QLatin1StringView(translateToKey)));
    }

    // Position in the list decides which import is the newest, not the record's number. Only a
    // done job of the subtitle kind without a transcriptID of its own counts.
    void opensTheNewestFinishedImport_data()
    {
        QTest::addColumn<QList<Job>>("jobs");
        QTest::addColumn<std::optional<store::RecordId>>("opened");

        QTest::newRow("no jobs") << QList<Job>{} << std::optional<store::RecordId>();
        QTest::newRow("running and failed jobs") << QList<Job>{subtitleJob(Stage::transcribing(0.5)),
                                                               subtitleJob(Stage::failed(u"壞檔"_s))}
                                                 << std::optional<store::RecordId>();
        // The waiting job at the end is passed over, and the search goes on to record 2 and stops
        // before record 1.
        QTest::newRow("the last done import wins")
            << QList<Job>{subtitleJob(Stage::done(record(1))), subtitleJob(Stage::done(record(2))),
                          subtitleJob(Stage::waiting())}
            << std::optional(record(2));
        // The later job is done as well, but it ran for the existing record 5, so the answer falls
        // back to record 1.
        QTest::newRow("a re-transcription never opens")
            << QList<Job>{subtitleJob(Stage::done(record(1))), subtitleJob(Stage::done(record(5)), record(5))}
            << std::optional(record(1));
        QTest::newRow("other kinds never open")
            << QList<Job>{subtitleJob(Stage::done(record(3)), std::nullopt, store::TranscriptKind::file)}
            << std::optional<store::RecordId>();
    }
    void opensTheNewestFinishedImport()
    {
        QFETCH(QList<Job>, jobs);
        QFETCH(std::optional<store::RecordId>, opened);
        QCOMPARE(finishedImport(jobs), opened);
    }

    // Failed jobs stay listed beside waiting and running ones, in their original order. Of the
    // five jobs the done one and the one of kind file drop out. The last job is a
    // re-transcription, which is listed here although finishedImport would never open it.
    void listsSubtitleJobsThatAreNotDone()
    {
        const QList<Job> jobs{subtitleJob(Stage::waiting()), subtitleJob(Stage::done(record(1))),
                              subtitleJob(Stage::failed(u"x"_s)),
                              subtitleJob(Stage::decoding(0.1), std::nullopt, store::TranscriptKind::file),
                              subtitleJob(Stage::transcribing(0.2), record(4))};
        const QList<Job> active = activeSubtitleJobs(jobs);
        QCOMPARE(active.size(), 3);
        QCOMPARE(active.at(0).stage, Stage::waiting());
        QCOMPARE(active.at(1).stage, Stage::failed(u"x"_s));
        QCOMPARE(active.at(2).transcriptID, std::optional(record(4)));
    }

    void pendingProjectSlotKeepsTheLastHandOver_data()
    {
        QTest::addColumn<int>("handedOver");

        QTest::newRow("nothing handed over") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("a second replaces the first") << 2;
    }
    void pendingProjectSlotKeepsTheLastHandOver()
    {
        QFETCH(int, handedOver);

        auto context = std::move(*store::StoreContext::openInMemory());
        // The spy has to be connected before the first hand-over, or that signal would go
        // uncounted.
        QSignalSpy shown(&app::AppNotifications::shared(), &app::AppNotifications::showSection);
        // The notification object is shared by all rows, so a section left by earlier code is
        // cleared first. The project slot needs no such step, because the takes at the end of each
        // row empty it.
        app::AppNotifications::shared().pendingMainSection.reset();
        std::optional<store::RecordId> last;
        for (int i = 0; i < handedOver; ++i) {
            auto *project = new store::Transcript(store::TranscriptKind::subtitle, u"p"_s);
            context->insert(project);
            openSubtitleProject(*project);
            // The id is read after the insert, and each round overwrites the one before, so with
            // two hand-overs the second project is expected.
            last = project->persistentId();
        }
        // Every hand-over asks for the section once, while the slots keep one value however many
        // hand-overs there were.
        QCOMPARE(shown.size(), handedOver);
        QCOMPARE(app::AppNotifications::shared().takePendingMainSection(),
                 handedOver ? std::optional(app::MainSection::subtitles) : std::nullopt);
        QCOMPARE(takePendingProject(), last);
        // Taking empties the slot, so a project is opened once and does not come back on the next
        // visit to the page.
        QCOMPARE(takePendingProject(), std::nullopt);
    }

    // The time is half the duration but at most one second: 1.5 gives 0.75, 2.0 reaches the limit
    // with 1.0, and 600 stays at 1.0. Without a usable length the first frame is taken.
    void thumbnailFrameTime_data()
    {
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<double>("time");

        QTest::newRow("a short clip: its middle") << std::optional(1.5) << 0.75;
        QTest::newRow("two seconds: one second") << std::optional(2.0) << 1.0;
        QTest::newRow("a film: one second in") << std::optional(600.0) << 1.0;
        QTest::newRow("length unknown: the start") << std::optional<double>() << 0.0;
        QTest::newRow("no length: the start") << std::optional(0.0) << 0.0;
        // Comparisons with NaN are false, so a check such as "duration <= 0" alone would let it
        // through to the frame time.
        QTest::newRow("not a number: the start") << std::optional(qQNaN()) << 0.0;
    }
    void thumbnailFrameTime()
    {
        QFETCH(std::optional<double>, duration);
        QFETCH(double, time);
        // The qualified name is needed because this test slot has the same name and hides the
        // function under test.
        QCOMPARE(ui::subtitles::thumbnailFrameTime(duration), time);
    }

    // The language is added only if three things hold: a language is set, at least one cue has a
    // translation, and the code has a display name. Each of the other rows breaks one of them and
    // expects the bare date.
    void cardCaption_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<QString>("suffix");

        QTest::newRow("no language") << std::optional<QString>() << true << QString();
        QTest::newRow("a language without translations") << std::optional(u"zh-Hant"_s) << false << QString();
        QTest::newRow("a language with translations") << std::optional(u"zh-Hant"_s) << true << u" · 繁體中文"_s;
        QTest::newRow("a code that names no language") << std::optional(u"xx"_s) << true << QString();
    }
    void cardCaption()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(bool, translated);
        QFETCH(QString, suffix);

        store::Transcript project(store::TranscriptKind::subtitle, u"片"_s);
        // Only the first of the two cues can get a translation, so the row with a suffix shows
        // that a partly translated project already counts.
        store::TranscriptSegment cue = store::TranscriptSegment::make(0, 1, u"hi"_s);
        if (translated)
            cue.translation = u"你好"_s;
        project.setSegments({cue, store::TranscriptSegment::make(1, 2, u"there"_s)});
        project.setTranslationLanguage(language);
        // One moment serves as creation time, as the present and for the expected label, so the
        // test cannot fail when midnight passes between two calls. The project gets it in UTC,
        // while the label is made from local time.
        const QDateTime now = QDateTime::currentDateTime();
        project.setCreatedAt(now.toUTC());
        QCOMPARE(projectCaption(project, now), ui::rowDateLabel(now, now) + suffix);
    }

    // The rows fit cards at least 200 wide with gaps of 20, and at most 300. Two cards need 200 +
    // 20 + 200 = 420, so 419 still holds one, which stops at 300. Below 200 one column remains and
    // shrinks with the page.
    void cardGridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cardWidth");

        QTest::newRow("narrower than one card") << 150 << 1 << 150;
        QTest::newRow("one card") << 419 << 1 << 300;
        QTest::newRow("two cards") << 420 << 2 << 200;
        // Nine cards leave eight gaps: 2000 - 160 = 1840, and 1840 / 9 rounds down to 204. A tenth
        // card would need 2180.
        QTest::newRow("wide page: cards stop at 300") << 2000 << 9 << 204;
    }
    void cardGridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, cardWidth);
        const CardGrid grid = CardGrid::forWidth(width);
        QCOMPARE(grid.columns, columns);
        QCOMPARE(grid.cardWidth, cardWidth);
    }
};

// Runs with a QCoreApplication only, so the tests work on a machine without a display and must not
// create widgets.
QTEST_GUILESS_MAIN(tst_SubtitleImport)
#include "tst_SubtitleImport.moc"
