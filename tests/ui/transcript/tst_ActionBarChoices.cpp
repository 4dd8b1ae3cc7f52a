/*
 * Checks the decisions behind the detail view's action bar on records held in memory: what is
 * copied, when transcribing again or subtitles are offered, and how an export is named and placed.
 * A slot builds a record through the fixtures, then changes one field at a time and asks again, so
 * the order of steps within a slot matters. The slots ending in _data supply rows to the slot of
 * the same name, which runs once for each row. No window or clipboard is involved.
 */
#include "SegmentFixtures.h"

#include "ui/transcript/ActionBarChoices.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace qelo::ui;
using namespace qelo::store;
using Format = qelo::jobs::Format;

class tst_ActionBarChoices : public QObject
{
    Q_OBJECT

private slots:
    void copyChoice()
    {
        auto meeting = transcript("meeting", {segment(65, 70, "hello", "S1")});
        meeting->setText(QStringLiteral("hello"));
        // Without a summary the summary tab copies nothing; it does not fall back to the
        // transcript.
        QCOMPARE(copyText(*meeting, DetailTab::summary), QString());
        meeting->setSummary(QStringLiteral("# Notes"));
        QCOMPARE(copyText(*meeting, DetailTab::summary), QStringLiteral("# Notes"));
        // The segment starts at 65 s, shown as 1:05, and speaker S1 has no given name, so the
        // numbered label is used. The segments win over the plain text set above.
        QCOMPARE(copyText(*meeting, DetailTab::transcript), QStringLiteral("[1:05] 說話者 1： hello"));
        auto file = transcript("file");
        file->setText(QStringLiteral("plain"));
        // A record without segments has no times or speakers to write, so its plain text is copied
        // as it is.
        QCOMPARE(copyText(*file, DetailTab::transcript), QStringLiteral("plain"));
        auto dictation = transcript("dictation", {segment(0, 1, "seg")});
        dictation->setText(QStringLiteral("said"));
        dictation->setSummary(QStringLiteral("sum"));
        // For a dictation the tab makes no difference: the spoken text is copied although a
        // summary and a segment are both present.
        QCOMPARE(copyText(*dictation, DetailTab::summary), QStringLiteral("said"));
    }

    void retranscribeArguments_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::addColumn<std::optional<QString>>("translation");
        QTest::addColumn<bool>("identify");
        QTest::addColumn<bool>("translate");
        // A meeting asks for speakers to be identified even when no segment has one. In the other
        // rows the request follows what the segments already hold, so a file with a speaker keeps
        // speakers and a memo with a translation keeps translating.
        QTest::newRow("meeting without speakers") << "meeting" << std::optional<QString>() << std::optional<QString>() << true << false;
        QTest::newRow("file with speakers") << "file" << std::optional<QString>("S1") << std::optional<QString>() << true << false;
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
        // Until an audio file is named there is nothing to transcribe again, whatever the kind or
        // segments.
        QCOMPARE(retranscribeRequest(*record), std::nullopt);
        QCOMPARE(offersRetranscribe(*record), false);
        record->setAudioFileName(QStringLiteral("a.wav"));
        const auto request = retranscribeRequest(*record);
        // A failed QVERIFY leaves the slot at once, which protects the dereferences below.
        QVERIFY(request);
        // The record was given a bare file name; the request must carry the path that the record
        // derives from it.
        QCOMPARE(request->audioPath, *record->audioURL());
        QCOMPARE(request->kind, *transcriptKindFromRaw(kindRaw));
        QCOMPARE(request->identifySpeakers, identify);
        QCOMPARE(request->translate, translate);
        QCOMPARE(offersRetranscribe(*record), true);
    }

    void subtitleButton()
    {
        // A memo needs both segments and audio before subtitles can be made. The steps try
        // segments alone, then both, then audio alone.
        auto memo = transcript("memo", {segment(0, 1, "a")});
        QCOMPARE(subtitleAction(*memo), SubtitleAction::none);
        memo->setAudioFileName(QStringLiteral("m.wav"));
        QCOMPARE(subtitleAction(*memo), SubtitleAction::make);
        memo->setSegments({});
        QCOMPARE(subtitleAction(*memo), SubtitleAction::none);
        // A subtitle record offers editing even with no segments or audio.
        QCOMPARE(subtitleAction(*transcript("subtitle")), SubtitleAction::edit);
        // This dictation has segments and audio, everything that was enough for the memo, and is
        // still refused because of its kind.
        auto dictation = transcript("dictation", {segment(0, 1, "a")});
        dictation->setAudioFileName(QStringLiteral("d.wav"));
        QCOMPARE(subtitleAction(*dictation), SubtitleAction::none);
        QCOMPARE(offersRetranscribe(*dictation), false);
    }

    void exportNames_data()
    {
        QTest::addColumn<std::optional<QString>>("sourceName");
        QTest::addColumn<QString>("title");
        // The format travels as an int and is cast back in exportNames.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only the last extension goes") << std::optional<QString>("talk.v2.final.mp4") << "" << int(Format::srt) << "talk.v2.final.srt";
        QTest::newRow("display title") << std::optional<QString>() << "Standup" << int(Format::markdown) << "Standup.md";
        QTest::newRow("slash in a title") << std::optional<QString>() << "Q1/Q2 plan" << int(Format::txt) << "Q1-Q2 plan.txt";
        // The literals are split because a \x escape takes in every hex digit that follows:
        // written together, \x01b would be one character and the letter b would be lost.
        QTest::newRow("control characters") << std::optional<QString>(QStringLiteral("a\x01" "b\x7f" "c.wav")) << "" << int(Format::vtt) << "abc.vtt";
        // The NUL is added as a QChar because a plain char literal would be read as ending there.
        QTest::newRow("NUL") << std::optional<QString>(QString("x") + QChar(0) + "y.wav") << "" << int(Format::vtt) << "xy.vtt";
        // Once the extension and the control character are removed the name is empty, and the
        // fixed name QELO steps in so that the file is not called just ".vtt".
        QTest::newRow("nothing left") << std::optional<QString>(QStringLiteral("\x02.wav")) << "" << int(Format::vtt) << "QELO.vtt";
        QTest::newRow("name without extension") << std::optional<QString>("notes") << "" << int(Format::vtt) << "notes.vtt";
        // This row and the next have the same source name and title and differ in format: text
        // prefers the title, subtitles the source name, so that they match the video file.
        QTest::newRow("text takes the title the user gave") << std::optional<QString>("GMT20241203.mp4") << "Weekly sync"
                                                            << int(Format::txt) << "Weekly sync.txt";
        QTest::newRow("subtitles keep the video's name") << std::optional<QString>("GMT20241203.mp4") << "Weekly sync"
                                                         << int(Format::srt) << "GMT20241203.srt";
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
        // Holds for every row whatever its expected name is: a slash would turn part of the name
        // into a folder.
        for (const QChar c : name)
            QVERIFY(c != QLatin1Char('/') && c.category() != QChar::Other_Control);
    }

    void exportDetails()
    {
        auto dictation = transcript("dictation");
        dictation->setText(QStringLiteral("Hello there\nmore"));
        // With no title or source name the first line of the text names the file; "more" on the
        // second line is dropped.
        QCOMPARE(exportFileName(*dictation, Format::markdown), QStringLiteral("Hello there.md"));
        QCOMPARE(exportStartFolder(*dictation), std::nullopt);
        dictation->setSourcePath(QStringLiteral("/home/u/talks/a.mp4"));
        QCOMPARE(exportStartFolder(*dictation), std::optional<QString>("/home/u/talks"));
        auto plain = transcript("file", {segment(0, 1, "a")});
        QVERIFY(!exportsBilingual(*plain, true));
        auto translated = transcript("file", {segment(0, 1, "a", {}, QStringLiteral("甲"))});
        // Both must hold: the caller asks for two languages and a segment has a translation.
        QVERIFY(exportsBilingual(*translated, true));
        QVERIFY(!exportsBilingual(*translated, false));
        QCOMPARE(formatLabel(Format::txt), QStringLiteral("純文字"));
    }
};

// Runs with a core application alone, so tests that need widgets or the clipboard cannot be added
// here.
QTEST_GUILESS_MAIN(tst_ActionBarChoices)
#include "tst_ActionBarChoices.moc"
