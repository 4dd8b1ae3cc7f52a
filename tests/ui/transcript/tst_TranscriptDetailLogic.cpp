/*
 * Checks the logic behind a transcript's page, from the facts line and the body through playback,
 * edits and speaker names to copying, transcribing again, subtitles and export. Each test builds
 * its records in memory with the helper below, calls one or a few free functions and compares
 * plain results, so no window, player or store is involved. Slots ending in _data feed rows to the
 * slot of the same name, and the column names and types must match there. No state passes from one
 * slot to the next.
 */
#include "SegmentFixtures.h"

#include "ui/transcript/TranscriptDetailLogic.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo::ui;
using namespace qelo::store;
using Format = qelo::jobs::Format;

namespace {


// Builds an unsaved record with an empty title. The kind given to the constructor is overwritten
// by the raw string, which lets a test use a kind the program does not know, such as "podcast".
// Without segments the record stands for one that has no recognised speech.
std::unique_ptr<Transcript> transcript(const QString &kindRaw, const QList<TranscriptSegment> &segments = {})
{
    auto made = std::make_unique<Transcript>(TranscriptKind::memo, QString());
    made->setKindRaw(kindRaw);
    made->setSegments(segments);
    return made;
}

} // namespace

class TestTranscriptDetailLogic : public QObject
{
    Q_OBJECT

private slots:
    void metaLine_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<QString>>("appName");
        QTest::addColumn<QString>("expected");
        // The word DATE is filled in by metaLine(); 3725 seconds make 3600 + 120 + 5, written
        // 1:02:05.
        QTest::newRow("meeting with length") << "meeting" << 3725.0 << std::optional<QString>() << "會議 · DATE · 1:02:05";
        QTest::newRow("dictation with app") << "dictation" << 4.5 << std::optional<QString>("Kate") << "聽寫 · DATE · 0:04 · Kate";
        QTest::newRow("no length, no app") << "file" << 0.0 << std::optional<QString>() << "檔案 · DATE";
        QTest::newRow("unknown kind reads as dictation") << "podcast" << 0.0 << std::optional<QString>() << "聽寫 · DATE";
    }
    void metaLine()
    {
        QFETCH(QString, kindRaw);
        QFETCH(double, duration);
        QFETCH(std::optional<QString>, appName);
        QFETCH(QString, expected);
        auto record = transcript(kindRaw);
        record->setDuration(duration);
        record->setAppName(appName);
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        // Made in local time and stored in UTC, so the line is right only if it is turned back to
        // local time.
        const QDateTime created(QDate(2026, 3, 9), QTime(15, 4));
        record->setCreatedAt(created.toUTC());
        const QString date = u"Mar 9, 2026 "_s + locale.toString(created.time(), QLocale::ShortFormat);
        // Written with its namespaces, since the slot of the same name would be found first.
        QCOMPARE(qelo::ui::metaLine(*record, locale), QString(expected).replace("DATE", date));
    }

    // The facts line's date in the interface's language: the month's short name, no weekday.
    void abbreviatedDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("date");
        QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates) << u"Mar 9, 2026"_s;
        QTest::newRow("English (UK)") << QLocale(QLocale::English, QLocale::UnitedKingdom) << u"9 Mar 2026"_s;
        QTest::newRow("Chinese (Taiwan)") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan)
                                          << u"2026年3月9日"_s;
        QTest::newRow("Chinese (Hong Kong)")
            << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::HongKong) << u"2026年3月9日"_s;
    }
    void abbreviatedDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, date);
        // The format is applied by the same locale it was made for, which supplies the month's
        // name and the order of the parts.
        QCOMPARE(locale.toString(QDate(2026, 3, 9), qelo::ui::abbreviatedDateFormat(locale)), date);
    }

    void activeJob()
    {
        const RecordId mine{Entity::transcript, 7};
        const RecordId other{Entity::transcript, 8};
        using Job = qelo::jobs::TranscriptionJob;
        // Sets just the two fields the answer depends on, the transcript and the stage.
        const auto job = [](std::optional<RecordId> transcript, Job::Stage stage) {
            Job made;
            made.transcriptID = transcript;
            made.stage = stage;
            return made;
        };
        QVERIFY(!hasActiveJob({}, mine));
        QVERIFY(hasActiveJob({job(mine, Job::Stage::waiting())}, mine));
        QVERIFY(hasActiveJob({job(mine, Job::Stage::processing("…"))}, mine));
        // Four jobs that must not count: done, failed, running for another transcript, and running
        // without a transcript.
        QVERIFY(!hasActiveJob({job(mine, Job::Stage::done(mine)), job(mine, Job::Stage::failed("x")),
                               job(other, Job::Stage::transcribing(0.5)), job(std::nullopt, Job::Stage::decoding(0))},
                              mine));
    }

    // A transcript whose transcription never ended is told apart from one in which nothing was recognised.
    void transcriptBodies()
    {
        auto memo = transcript(QStringLiteral("memo"));
        QCOMPARE(transcriptBody(*memo, true), TranscriptBody::transcribing);
        // A duration of zero marks a transcription that never ended; setting 12.5 below turns the
        // same empty record into one where nothing was recognised.
        QCOMPARE(transcriptBody(*memo, false), TranscriptBody::interrupted);
        memo->setDuration(12.5);
        QCOMPARE(transcriptBody(*memo, false), TranscriptBody::nothingRecognised);
        // A running job outranks the duration, so transcribing a finished memo again shows
        // progress.
        QCOMPARE(transcriptBody(*memo, true), TranscriptBody::transcribing);
        auto spoken = transcript(QStringLiteral("meeting"), {TranscriptSegment::make(0, 1, QStringLiteral("hi"))});
        QCOMPARE(transcriptBody(*spoken, true), TranscriptBody::document);
        QCOMPARE(transcriptBody(*spoken, false), TranscriptBody::document);
    }

    void playingSegment_data()
    {
        QTest::addColumn<bool>("hasMedia");
        QTest::addColumn<bool>("isPlaying");
        QTest::addColumn<double>("time");
        // Position of the expected segment in the list, or -1 when none is to be marked.
        QTest::addColumn<int>("expected");
        // At zero only playing marks a segment, so media that has not been started shows no mark;
        // at 1.0 a paused player marks too.
        QTest::newRow("paused at zero marks nothing") << true << false << 0.0 << -1;
        QTest::newRow("playing at zero marks the first") << true << true << 0.0 << 0;
        QTest::newRow("paused later marks") << true << false << 1.0 << 0;
        QTest::newRow("an end belongs to the next") << true << false << 2.0 << 1;
        QTest::newRow("overlap: the earlier wins") << true << false << 2.5 << 1;
        QTest::newRow("gap") << true << true << 9.0 << -1;
        QTest::newRow("no media") << false << true << 1.0 << -1;
    }
    void playingSegment()
    {
        QFETCH(bool, hasMedia);
        QFETCH(bool, isPlaying);
        QFETCH(double, time);
        QFETCH(int, expected);
        // The second and third overlap from 2.4 to 3 on purpose, and nothing covers 9.0, which the
        // gap row asks for.
        const QList<TranscriptSegment> segments{segment(0, 2, "a"), segment(2, 3, "b"), segment(2.4, 4, "c")};
        QCOMPARE(playingSegmentID(segments, hasMedia, isPlaying, time),
                 expected < 0 ? std::nullopt : std::optional<QUuid>(segments[expected].id));
    }

    void segmentEdits_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<QString>("wholeText");
        QTest::addColumn<std::optional<QString>>("wholeTranslation");
        QTest::addColumn<bool>("wordsKept");
        // The missing translation means "not edited", so the whole translation stays "old" instead
        // of being built anew.
        QTest::newRow("text only") << std::optional<QString>("A!") << std::optional<QString>() << "A!\nB"
                                   << std::optional<QString>("old") << false;
        // The first segment had no translation; its new one is joined with the second's by a line
        // break.
        QTest::newRow("translation only") << std::optional<QString>() << std::optional<QString>("甲")
                                          << "A\nB" << std::optional<QString>("甲\n乙") << true;
        QTest::newRow("both") << std::optional<QString>("X") << std::optional<QString>("丙") << "X\nB"
                              << std::optional<QString>("丙\n乙") << false;
    }
    void segmentEdits()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, translation);
        QFETCH(QString, wholeText);
        QFETCH(std::optional<QString>, wholeTranslation);
        QFETCH(bool, wordsKept);
        TranscriptSegment first = segment(0, 1, "A");
        first.words = QList<TranscriptWord>{{"A", 0, 1}};
        auto record = transcript("file", {first, segment(1, 2, "B", {}, QStringLiteral("乙"))});
        record->setRawText(QStringLiteral("raw"));
        record->setTranslatedText(QStringLiteral("old"));
        applySegmentEdit(*record, first.id, text, translation);
        QCOMPARE(record->text(), wholeText);
        QCOMPARE(record->translatedText(), wholeTranslation);
        // Kept only when the text was not edited, because the words carry the old text and its
        // times.
        QCOMPARE(record->segments()[0].words.has_value(), wordsKept);
        QCOMPARE(record->rawText(), QStringLiteral("raw"));
        // An id that names no segment changes nothing.
        applySegmentEdit(*record, QUuid::createUuid(), QStringLiteral("zzz"), std::nullopt);
        QCOMPARE(record->text(), wholeText);
    }

    void speakerRename_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spaces and tabs around") << " \tAda \t" << "Ada" << "Ada";
        QTest::newRow("line breaks stay") << "Ada\n" << "Ada\n" << "Ada\n";
        // A draft of blanks clears the name, and the display falls back to the numbered default.
        QTest::newRow("blank shows the default") << "  " << "" << "說話者 1";
    }
    void speakerRename()
    {
        QFETCH(QString, draft);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto record = transcript("meeting", {segment(0, 1, "a", "SPEAKER_1")});
        renameSpeaker(*record, "SPEAKER_1", draft);
        QCOMPARE(record->speakerNames().value("SPEAKER_1"), stored);
        // What is shown is looked up apart from what is stored, so the default name never has to
        // be written into the record.
        QCOMPARE(speakerNameMap(*record), (QMap<QString, QString>{{"SPEAKER_1", shown}}));
    }

    void copyChoice()
    {
        auto meeting = transcript("meeting", {segment(65, 70, "hello", "S1")});
        meeting->setText(QStringLiteral("hello"));
        // A missing summary copies nothing; the transcript is not put in its place.
        QCOMPARE(copyText(*meeting, DetailTab::summary), QString());
        meeting->setSummary(QStringLiteral("# Notes"));
        QCOMPARE(copyText(*meeting, DetailTab::summary), QStringLiteral("# Notes"));
        // With segments, the copy has a line with time and speaker: 65 seconds become 1:05, and
        // S1, which has no name, shows as the first default speaker.
        QCOMPARE(copyText(*meeting, DetailTab::transcript), QStringLiteral("[1:05] 說話者 1： hello"));
        auto file = transcript("file");
        file->setText(QStringLiteral("plain"));
        // Without segments there are no times to write, so the plain text is copied as it is.
        QCOMPARE(copyText(*file, DetailTab::transcript), QStringLiteral("plain"));
        auto dictation = transcript("dictation", {segment(0, 1, "seg")});
        dictation->setText(QStringLiteral("said"));
        dictation->setSummary(QStringLiteral("sum"));
        // A dictation copies its text whichever tab is named: neither the summary "sum" nor the
        // segment's "seg" is taken.
        QCOMPARE(copyText(*dictation, DetailTab::summary), QStringLiteral("said"));
    }

    void retranscribeArguments_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<bool>("identify");
        QTest::addColumn<bool>("translate");
        // A meeting asks for speakers even when its segments have none; the file in the next row
        // has one, and the memo after it has none and does not ask.
        QTest::newRow("meeting without speakers") << "meeting" << std::optional<QString>() << std::optional<QString>() << true << false;
        QTest::newRow("file with speakers") << "file" << std::optional<QString>("S1") << std::optional<QString>() << true << false;
        // A translation already on a segment means the new run translates as well.
        QTest::newRow("memo with a translation") << "memo" << std::optional<QString>() << std::optional<QString>("x") << false << true;
    }
    void retranscribeArguments()
    {
        QFETCH(QString, kindRaw);
        QFETCH(std::optional<QString>, speaker);
        QFETCH(std::optional<QString>, translation);
        QFETCH(bool, identify);
        QFETCH(bool, translate);
        auto record = transcript(kindRaw, {segment(0, 1, "a", speaker, translation)});
        // Segments alone are not enough: without an audio file there is nothing to transcribe, so
        // there is no request and no offer.
        QCOMPARE(retranscribeRequest(*record), std::nullopt);
        QCOMPARE(offersRetranscribe(*record), false);
        record->setAudioFileName(QStringLiteral("a.wav"));
        const auto request = retranscribeRequest(*record);
        QVERIFY(request);
        // The request carries the resolved location of the recording, not the bare file name set
        // above.
        QCOMPARE(request->audioPath, *record->audioURL());
        QCOMPARE(request->kind, *transcriptKindFromRaw(kindRaw));
        QCOMPARE(request->identifySpeakers, identify);
        QCOMPARE(request->translate, translate);
        QCOMPARE(offersRetranscribe(*record), true);
    }

    void subtitleButton()
    {
        auto memo = transcript("memo", {segment(0, 1, "a")});
        QCOMPARE(subtitleAction(*memo), SubtitleAction::none);
        memo->setAudioFileName(QStringLiteral("m.wav"));
        // Making subtitles takes both segments and a recording; removing either, as before this
        // line and after it, takes the action away.
        QCOMPARE(subtitleAction(*memo), SubtitleAction::make);
        memo->setSegments({});
        QCOMPARE(subtitleAction(*memo), SubtitleAction::none);
        // A subtitle record is edited even with no segments and no audio. The temporary record
        // lives until the comparison is done.
        QCOMPARE(subtitleAction(*transcript("subtitle")), SubtitleAction::edit);
        auto dictation = transcript("dictation", {segment(0, 1, "a")});
        dictation->setAudioFileName(QStringLiteral("d.wav"));
        // A dictation has the same segments and audio as the memo that could make subtitles, so
        // here the kind alone decides, and it rules out transcribing again too.
        QCOMPARE(subtitleAction(*dictation), SubtitleAction::none);
        QCOMPARE(offersRetranscribe(*dictation), false);
    }

    void exportNames_data()
    {
        QTest::addColumn<std::optional<QString>>("sourceName");
        QTest::addColumn<QString>("title");
        // The format travels through the table as an int and is turned back into a Format in
        // exportNames().
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        // Only ".mp4" is replaced; the earlier dots belong to the name.
        QTest::newRow("only the last extension goes") << std::optional<QString>("talk.v2.final.mp4") << "" << int(Format::srt) << "talk.v2.final.srt";
        QTest::newRow("display title") << std::optional<QString>() << "Standup" << int(Format::markdown) << "Standup.md";
        // A slash would split the name into folders, so it becomes a hyphen; control characters
        // are dropped instead.
        QTest::newRow("slash in a title") << std::optional<QString>() << "Q1/Q2 plan" << int(Format::txt) << "Q1-Q2 plan.txt";
        // The literal is cut in pieces because a hex escape takes in every hex digit after it:
        // unbroken, \x01b and \x7fc would be read as single characters.
        QTest::newRow("control characters") << std::optional<QString>(QStringLiteral("a\x01" "b\x7f" "c.wav")) << "" << int(Format::vtt) << "abc.vtt";
        // Joined from parts, since a C string would end at the NUL and the rest of the name would
        // never reach the record.
        QTest::newRow("NUL") << std::optional<QString>(QString("x") + QChar(0) + "y.wav") << "" << int(Format::vtt) << "xy.vtt";
        // With the extension and the control character gone the name is empty, and a fixed name
        // takes its place.
        QTest::newRow("nothing left") << std::optional<QString>(QStringLiteral("\x02.wav")) << "" << int(Format::txt) << "QELO.txt";
        QTest::newRow("name without extension") << std::optional<QString>("notes") << "" << int(Format::txt) << "notes.txt";
    }
    void exportNames()
    {
        QFETCH(std::optional<QString>, sourceName);
        QFETCH(QString, title);
        QFETCH(int, format);
        QFETCH(QString, expected);
        auto record = transcript("file");
        record->setSourceName(sourceName);
        record->setTitle(title);
        const QString name = exportFileName(*record, Format(format));
        QCOMPARE(name, expected);
        // Holds for every row whatever its expected name: no slash and no control character may
        // reach the file dialog's name.
        for (const QChar c : name)
            QVERIFY(c != QLatin1Char('/') && c.category() != QChar::Other_Control);
    }

    void exportDetails()
    {
        auto dictation = transcript("dictation");
        dictation->setText(QStringLiteral("Hello there\nmore"));
        // With neither a source name nor a title, the name comes from the first line of the text;
        // "more" on the second line is left out.
        QCOMPARE(exportFileName(*dictation, Format::markdown), QStringLiteral("Hello there.md"));
        // Without a source path no folder is suggested. With one it is the folder the source lies
        // in.
        QCOMPARE(exportStartFolder(*dictation), std::nullopt);
        dictation->setSourcePath(QStringLiteral("/home/u/talks/a.mp4"));
        QCOMPARE(exportStartFolder(*dictation), std::optional<QString>("/home/u/talks"));
        auto plain = transcript("file", {segment(0, 1, "a")});
        // Two things are needed for a bilingual export: a translation on the segments and the
        // choice switched on. Each is tried without the other.
        QVERIFY(!exportsBilingual(*plain, true));
        auto translated = transcript("file", {segment(0, 1, "a", {}, QStringLiteral("甲"))});
        QVERIFY(exportsBilingual(*translated, true));
        QVERIFY(!exportsBilingual(*translated, false));
        QCOMPARE(formatLabel(Format::txt), QStringLiteral("純文字"));
    }

    void speeds()
    {
        // Trailing zeros are dropped, so 1.0 is written without a decimal point, while 0.75 keeps
        // both digits.
        QCOMPARE(speedLabel(1.0f), QStringLiteral("1×"));
        QCOMPARE(speedLabel(1.5f), QStringLiteral("1.5×"));
        QCOMPARE(speedLabel(0.75f), QStringLiteral("0.75×"));
        QCOMPARE(speedLabel(2.0f), QStringLiteral("2×"));
    }

    void scrubber_data()
    {
        QTest::addColumn<double>("value");
        // A total of zero gives 0 rather than a division by zero, and 70 of 60 is held at 1.
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("fraction");
        QTest::newRow("no length") << 5.0 << 0.0 << 0.0;
        QTest::newRow("half") << 30.0 << 60.0 << 0.5;
        QTest::newRow("past the end draws full") << 70.0 << 60.0 << 1.0;
    }
    void scrubber()
    {
        QFETCH(double, value);
        QFETCH(double, total);
        QFETCH(double, fraction);
        QCOMPARE(scrubberFraction(value, total), fraction);
        // Six or five are half the knob's width, which puts its centre on the end of the fill. At
        // 0 the knob therefore begins at -5, half outside the track, and at 1 it ends at 205.
        QCOMPARE(scrubberKnob(fraction, 200, 16, false), QRectF(fraction * 200 - 5, 3, 10, 10));
        QCOMPARE(scrubberKnob(fraction, 200, 16, true), QRectF(fraction * 200 - 6, 2, 12, 12));
    }

    void scrubberSeeks()
    {
        // The reverse of the drawing: 50 / 200 × 60 = 15 seconds. A drag past either end, such as
        // -30 or 260, gives the first or last moment.
        QCOMPARE(scrubberSeekTime(50, 200, 60), std::optional<double>(15.0));
        QCOMPARE(scrubberSeekTime(-30, 200, 60), std::optional<double>(0.0));
        QCOMPARE(scrubberSeekTime(260, 200, 60), std::optional<double>(60.0));
        // With no known length a position has no time, and the absent value differs from a seek to
        // 0.
        QCOMPARE(scrubberSeekTime(50, 200, 0), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestTranscriptDetailLogic)
#include "tst_TranscriptDetailLogic.moc"
