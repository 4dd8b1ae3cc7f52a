/*
 * Pins down, character by character, the text that transcripts turn into as SRT, VTT, plain text
 * and Markdown. Small builders make segments and an ExportableTranscript with fixed values, and
 * the tests pass these to exportText or directly to the cue and speaker-turn functions beneath it.
 * One test starts from a store::Transcript instead, to cover the way its title and speaker names
 * reach the output. Blank lines and trailing line feeds are part of the expected strings, so a
 * change in spacing fails too.
 */
#include "jobs/TranscriptExporter.h"

#include <QLocale>
#include <QTest>

using namespace qelo;
using namespace qelo::jobs;
using namespace qelo::jobs;
using store::TranscriptSegment;

namespace {

// Without a speaker argument the segment has none at all, which the exports treat differently from
// a named one.
TranscriptSegment segment(double start, double end, const QString &text, std::optional<QString> speaker = {})
{
    TranscriptSegment s = TranscriptSegment::make(start, end, text);
    s.speaker = std::move(speaker);
    return s;
}

// Title, text and creation time are the same for every caller; kind and segments vary. The whole
// text differs from any segment's, so the output shows which of the two an export used.
ExportableTranscript transcript(const QString &kindRaw, QList<TranscriptSegment> segments)
{
    ExportableTranscript t;
    t.kindRaw = kindRaw;
    t.displayTitle = "Weekly sync";
    t.text = "the whole text";
    t.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
    t.segments = std::move(segments);
    // Only S1 has a name. Other ids lose their first letter and get a general label, so S2 becomes
    // 說話者 2.
    t.speakerName = [](const QString &id) { return id == "S1" ? QStringLiteral("Alice") : u"說話者 " + id.mid(1); };
    return t;
}

// Builds the date with the default locale, so that the expected Markdown follows the machine's
// language settings and is not tied to one of them.
QString dateLine(const ExportableTranscript &t)
{
    const QLocale locale;
    return locale.toString(t.createdAt.date(), QLocale::LongFormat) + u' '
           + locale.toString(t.createdAt.time(), QLocale::ShortFormat);
}

} // namespace

// Needed for a list of cues to serve as a test data column.
Q_DECLARE_METATYPE(QList<Cue>)

class tst_TranscriptExporter : public QObject
{
    Q_OBJECT

private slots:
    void formats()
    {
        QStringList raws, extensions;
        // Walking allFormats checks its order as well as the round trip from raw value to format
        // and back.
        for (Format format : allFormats) {
            raws.append(rawValue(format));
            extensions.append(fileExtension(format));
            QCOMPARE(formatFromRaw(rawValue(format)), format);
        }
        QCOMPARE(raws, (QStringList{"srt", "vtt", "txt", "markdown"}));
        QCOMPARE(extensions, (QStringList{"srt", "vtt", "txt", "md"}));
        // The raw value and the file extension of Markdown differ, and only the raw value is
        // accepted. Matching is also case-sensitive, so "SRT" finds nothing.
        QCOMPARE(formatFromRaw(u"md"), std::nullopt);
        QCOMPARE(formatFromRaw(u"SRT"), std::nullopt);
    }

    void subtitleFiles_data()
    {
        QTest::addColumn<QList<Cue>>("cues");
        QTest::addColumn<bool>("includeTranslation");
        QTest::addColumn<QString>("srt");
        QTest::addColumn<QString>("vtt");

        // The second cue ends at 61.25 seconds, which must carry into minutes: 00:01:01,250. SRT
        // numbers its cues and puts a comma before the milliseconds; VTT has a header, no numbers
        // and a point.
        const QList<Cue> two{{1.0, 3.5, "Hello", "你好"}, {4.0, 61.25, "Bye", {}}};
        QTest::newRow("translation included") << two << true
            << "1\n00:00:01,000 --> 00:00:03,500\nHello\n你好\n\n2\n00:00:04,000 --> 00:01:01,250\nBye\n"
            << "WEBVTT\n\n00:00:01.000 --> 00:00:03.500\nHello\n你好\n\n00:00:04.000 --> 00:01:01.250\nBye\n";
        QTest::newRow("translation left out") << two << false
            << "1\n00:00:01,000 --> 00:00:03,500\nHello\n\n2\n00:00:04,000 --> 00:01:01,250\nBye\n"
            << "WEBVTT\n\n00:00:01.000 --> 00:00:03.500\nHello\n\n00:00:04.000 --> 00:01:01.250\nBye\n";
        // A translation that is present but empty must not leave a blank line, because a blank
        // line ends a cue in both formats.
        QTest::newRow("empty translation adds no line") << QList<Cue>{{0, 1, "Hi", ""}} << true
            << "1\n00:00:00,000 --> 00:00:01,000\nHi\n" << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nHi\n";
        QTest::newRow("text with line feeds spans lines") << QList<Cue>{{0, 1, "a\nb", {}}} << false
            << "1\n00:00:00,000 --> 00:00:01,000\na\nb\n" << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\na\nb\n";
        // Even without cues the closing line feed is written, so the SRT text is not empty.
        QTest::newRow("no cues") << QList<Cue>{} << true << "\n" << "WEBVTT\n\n\n";
    }

    void subtitleFiles()
    {
        QFETCH(QList<Cue>, cues);
        QFETCH(bool, includeTranslation);
        QFETCH(QString, srt);
        QFETCH(QString, vtt);
        QCOMPARE(srtExport(cues, includeTranslation), srt);
        QCOMPARE(vttExport(cues, includeTranslation), vtt);
    }

    void exportTextBuildsCuesFromSegments()
    {
        // The spaces around the text must be gone in the cue.
        TranscriptSegment s = segment(1, 2.5, "  Hello  ");
        s.translation = "你好";
        const ExportableTranscript t = transcript("file", {s});
        // The flag decides on the translation: true adds it as a second line here, false leaves it
        // out of the VTT below.
        QCOMPARE(exportText(t, Format::srt, 18, true, 6), "1\n00:00:01,000 --> 00:00:02,500\nHello\n你好\n");
        QCOMPARE(exportText(t, Format::vtt, 18, false, 6), "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHello\n");
    }

    void plainText_data()
    {
        QTest::addColumn<QString>("kindRaw");
        QTest::addColumn<bool>("withSegments");
        QTest::addColumn<QString>("expected");
        // Fractions are cut off, not rounded: 5.7 gives 0:05, and 3723.9 = 3600 + 2 * 60 + 3.9
        // gives 1:02:03. Hours appear only when needed, and a segment without a speaker gets no
        // label.
        const QString lines = "[0:05] hello\n[1:02:03] Alice： 你好\n[1:02:04] 說話者 2： bye";
        QTest::newRow("dictation keeps its text") << "dictation" << true << "the whole text";
        QTest::newRow("unknown kind keeps its text") << "karaoke" << true << "the whole text";
        // These kinds list their segments, but fall back to the whole text when there are none.
        for (const char *kind : {"memo", "file", "meeting", "subtitle"}) {
            QTest::addRow("%s with segments", kind) << kind << true << lines;
            QTest::addRow("%s without segments", kind) << kind << false << "the whole text";
        }
    }

    void plainText()
    {
        QFETCH(QString, kindRaw);
        QFETCH(bool, withSegments);
        QFETCH(QString, expected);
        QList<TranscriptSegment> segments;
        if (withSegments)
            segments = {segment(5.7, 6, "hello"), segment(3723.9, 3724, "你好", "S1"), segment(3724, 3725, "bye", "S2")};
        QCOMPARE(exportText(transcript(kindRaw, segments), Format::txt, 18, false, 6), expected);
    }

    void storedTranscriptsExportWithTheirSpeakerNames()
    {
        // The title is empty, so the Markdown heading below has to come from the first line of the
        // text, "Budget".
        store::Transcript stored(store::TranscriptKind::meeting, QString());
        stored.setText("Budget\nand more");
        stored.setSegments({segment(1, 2, "Hello", "SPEAKER_01"), segment(62, 63, "Hi", "SPEAKER_02")});
        stored.setSpeakerNames({{"SPEAKER_01", "Ann"}});
        // SPEAKER_02 has no entry among the names and is shown by its number, 說話者 02.
        QCOMPARE(exportText(stored, Format::txt, 18, false, 6), "[0:01] Ann： Hello\n[1:02] 說話者 02： Hi");
        QCOMPARE(plainTextExport(stored, false), "Budget\nand more");
        QVERIFY(exportText(stored, Format::markdown, 18, false, 6).startsWith("# Budget\n\n"));
        QCOMPARE(exportText(stored, Format::srt, 18, false, 6),
                 "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:01:02,000 --> 00:01:03,000\nHi\n");
    }

    void speakerTurnsMergeOnlyRunsOfOneSpeaker()
    {
        const QList<TranscriptSegment> segments{
            segment(0, 1, "我們", "S1"), segment(1, 2, "開會", "S1"), segment(2, 3, "吧", "S1"),
            segment(3, 4, "Sure", "S2"), segment(4, 5, "thing", "S2"),  segment(5, 6, "好", "S1"),
            segment(6, 7, "no one"),     segment(7, 8, "nobody"),
        };
        // A turn starts at its first segment's time. Chinese pieces are joined without a space,
        // English words with one. S1 speaking again at 5 opens a new turn, and segments without a
        // speaker never merge, even side by side.
        const QList<SpeakerTurn> expected{
            {"S1", 0, "我們開會吧"}, {"S2", 3, "Sure thing"}, {"S1", 5, "好"},
            {std::nullopt, 6, "no one"}, {std::nullopt, 7, "nobody"},
        };
        QCOMPARE(speakerTurns(segments), expected);
    }

    void markdown_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<QString>("afterDate");

        const QList<TranscriptSegment> speakers{segment(0, 1, "Hi", "S1"), segment(1, 2, "there", "S1"),
                                                segment(65, 66, "嗨", "S2")};
        // 125 seconds are shown as 2:05, and the summary loses the white space around it. The two
        // spaces before a line feed are Markdown's hard line break, which keeps the words on a
        // line of their own under the speaker.
        QTest::newRow("speakers, duration and summary")
            << 125.0 << std::optional<QString>("\n  Short summary.\n")
            << speakers
            << " · 2:05\n\nShort summary.\n\n## 逐字稿\n\n**Alice** `0:00`  \nHi there\n\n**說話者 2** `1:05`  \n嗨\n\n";
        // A duration of 0 is left out. A blank summary still takes up its paragraph, hence four
        // line feeds; a missing one, in the next row, takes none.
        QTest::newRow("no duration, blank summary, no speakers")
            << 0.0 << std::optional<QString>(" \n ")
            << QList<TranscriptSegment>{segment(0, 1, "one"), segment(2, 3, "two")}
            << "\n\n\n\n## 逐字稿\n\n`0:00`  \none\n\n`0:02`  \ntwo\n\n";
        QTest::newRow("no segments ends with the text")
            << 0.0 << std::optional<QString>() << QList<TranscriptSegment>{}
            << "\n\n## 逐字稿\n\nthe whole text\n";
    }

    void markdown()
    {
        QFETCH(double, duration);
        QFETCH(std::optional<QString>, summary);
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(QString, afterDate);
        ExportableTranscript t = transcript("meeting", segments);
        t.duration = duration;
        t.summary = summary;
        // The rows hold only what follows the date, because the date itself depends on the locale.
        QCOMPARE(exportText(t, Format::markdown, 18, false, 6), u"# Weekly sync\n\n" + dateLine(t) + afterDate);
    }
};

// The exporter tests need no window system, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(tst_TranscriptExporter)
#include "tst_TranscriptExporter.moc"
