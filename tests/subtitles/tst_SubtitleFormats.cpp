/*
 * Checks subtitle export and import, apart and then chained. The render slot compares
 * renderSubtitles with complete literal output, while parseTimestamp, looksBilingual and
 * parseSubtitles are fed hand-written input. A slot whose name ends in _data fills a table, and Qt
 * Test then runs the slot of the same name once per row. The last two slots join the steps: cues
 * are rendered, looksBilingual picks the parser's flag from the rendered text, and the parsed cues
 * are compared with what went in.
 */
#include "subtitles/SubtitleFormat.h"
#include "subtitles/SubtitleParser.h"

#include <QTest>

#include <limits>

using namespace qelo;
using namespace qelo::subtitles;
using store::TranscriptSegment;

namespace {

// Leaving out the translation gives std::nullopt, which does not compare equal to an empty string.
TranscriptSegment cue(double start, double end, const QString &text, std::optional<QString> translation = {})
{
    TranscriptSegment segment = TranscriptSegment::make(start, end, text);
    segment.translation = std::move(translation);
    return segment;
}

// What an import keeps of a cue: the times, the text and the translation.
struct Seen
{
    double start;
    double end;
    QString text;
    std::optional<QString> translation;

    // QCOMPARE needs this operator. Doubles compare exactly, without tolerance, so the tables
    // expect times such as 1.5 that binary floating point holds exactly.
    friend bool operator==(const Seen &, const Seen &) = default;
};

// Drops the fields a table cannot state in advance, such as the id. parse() checks id, speaker and
// words on the cues themselves.
QList<Seen> seen(const QList<TranscriptSegment> &cues)
{
    QList<Seen> out;
    for (const TranscriptSegment &c : cues)
        out.append(Seen{c.start, c.end, c.text, c.translation});
    return out;
}

// The second cue has a translation but no text, so the tracks treat it differently: bilingual
// writes "Bye" alone and original skips the cue.
const QList<TranscriptSegment> workedExample{cue(1.0, 2.5, "你好", "Hello"), cue(3.0, 4.0, "", "Bye")};

} // namespace

Q_DECLARE_METATYPE(QList<TranscriptSegment>)
Q_DECLARE_METATYPE(QList<Seen>)

class tst_SubtitleFormats : public QObject
{
    Q_OBJECT

private slots:
    // The list comparison fixes both the names and their order, so adding, renaming or reordering
    // a format fails here.
    void formatNames()
    {
        QStringList raws;
        for (SubtitleFormat format : allSubtitleFormats)
            raws.append(rawValue(format));
        QCOMPARE(raws, (QStringList{"srt", "vtt", "txt"}));
        QCOMPARE(subtitleFormatFromRaw(u"vtt"), SubtitleFormat::vtt);
        QCOMPARE(subtitleFormatFromRaw(u"markdown"), std::nullopt);
    }

    // Each expected string is the entire output, so separators count too: one empty line between
    // timed cues, and a single line feed after the last one.
    void render_data()
    {
        QTest::addColumn<QList<TranscriptSegment>>("cues");
        QTest::addColumn<SubtitleFormat>("format");
        QTest::addColumn<SubtitleTrack>("track");
        QTest::addColumn<QString>("expected");

        QTest::newRow("bilingual SRT") << workedExample << SubtitleFormat::srt << SubtitleTrack::bilingual
            << "1\n00:00:01,000 --> 00:00:02,500\n你好\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n";
        QTest::newRow("bilingual WebVTT") << workedExample << SubtitleFormat::vtt << SubtitleTrack::bilingual
            << "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\n你好\nHello\n\n00:00:03.000 --> 00:00:04.000\nBye\n";
        // Plain text has no numbers, no times and no empty line between cues.
        QTest::newRow("bilingual text") << workedExample << SubtitleFormat::txt << SubtitleTrack::bilingual << "你好\nHello\nBye\n";
        QTest::newRow("original leaves out the textless cue") << workedExample << SubtitleFormat::srt << SubtitleTrack::original
            << "1\n00:00:01,000 --> 00:00:02,500\n你好\n";
        // The blank first cue and the translation-only third cue are dropped before numbering, so
        // "one" and "two" get 1 and 2, not their list positions 2 and 4.
        QTest::newRow("numbers stay consecutive")
            << QList{cue(0, 1, " "), cue(1, 2, "one"), cue(2, 3, "", "x"), cue(3, 4, "two")} << SubtitleFormat::srt
            << SubtitleTrack::original
            << "1\n00:00:01,000 --> 00:00:02,000\none\n\n2\n00:00:03,000 --> 00:00:04,000\ntwo\n";
        QTest::newRow("inner line breaks written as they are")
            << QList{cue(0, 1, "a\nb")} << SubtitleFormat::vtt << SubtitleTrack::original
            << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\na\nb\n";
        // A start of -1 is written as zero. 62.4567 s is one minute and 2.4567 s, rounded to
        // 02,457. 360000 s is 100 hours, so the hour field grows past two digits instead of
        // wrapping.
        QTest::newRow("times: negative, rounding, 100 hours")
            << QList{cue(-1, 62.4567, "x"), cue(360000, 360001, "y")} << SubtitleFormat::srt << SubtitleTrack::original
            << "1\n00:00:00,000 --> 00:01:02,457\nx\n\n2\n100:00:00,000 --> 100:00:01,000\ny\n";
        QTest::newRow("WebVTT uses a point") << QList{cue(62.4567, 63, "x")} << SubtitleFormat::vtt << SubtitleTrack::original
            << "WEBVTT\n\n00:01:02.457 --> 00:01:03.000\nx\n";
        // An empty list still yields a final line feed; for WebVTT it follows the header and its
        // empty line, which makes three in a row.
        QTest::newRow("no cues SRT") << QList<TranscriptSegment>{} << SubtitleFormat::srt << SubtitleTrack::original << "\n";
        QTest::newRow("no cues text") << QList<TranscriptSegment>{} << SubtitleFormat::txt << SubtitleTrack::original << "\n";
        QTest::newRow("no cues WebVTT") << QList<TranscriptSegment>{} << SubtitleFormat::vtt << SubtitleTrack::original
                                        << "WEBVTT\n\n\n";
    }

    void render()
    {
        QFETCH(QList<TranscriptSegment>, cues);
        QFETCH(SubtitleFormat, format);
        QFETCH(SubtitleTrack, track);
        QFETCH(QString, expected);
        QCOMPARE(renderSubtitles(cues, format, track), expected);
    }

    // An empty optional means the text is refused. Accepted text has two or three fields split by
    // colons, with a fraction in the last field only.
    void timestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("minutes and seconds") << "00:01.500" << std::optional<double>(1.5);
        // 0 * 3600 + 1 * 60 + 2.5 gives 62.5.
        QTest::newRow("comma fraction") << "0:01:02,5" << std::optional<double>(62.5);
        // On a timing line, settings can follow the end time, so text after the time and a space
        // must not spoil the reading.
        QTest::newRow("cue settings dropped") << "00:00:01.000 line:90%" << std::optional<double>(1.0);
        QTest::newRow("tabs and spaces around") << "\t 00:00:02,000 \t" << std::optional<double>(2.0);
        // 1 * 60 + 75 gives 135; seconds above 59 simply carry over.
        QTest::newRow("pieces are not range-checked") << "1:75" << std::optional<double>(135);
        QTest::newRow("period or comma before the fraction") << "1:02.25" << std::optional<double>(62.25);
        QTest::newRow("sign refused") << "-1:00" << std::optional<double>();
        // The hour field is minus zero, so a check for negative numbers would miss it and read
        // plus five seconds. The sign character itself has to be refused.
        QTest::newRow("sign in a later field refused") << "-00:00:05,000" << std::optional<double>();
        QTest::newRow("plus sign refused") << "+1:00" << std::optional<double>();
        // 1e304 hours is about 3.6e307 seconds, still a finite double, so testing the result for
        // infinity would not catch this one.
        QTest::newRow("exponent refused") << "1e304:00:00" << std::optional<double>();
        QTest::newRow("exponent in seconds refused") << "00:1e1" << std::optional<double>();
        QTest::newRow("fraction outside seconds refused") << "1.5:00:00" << std::optional<double>();
        QTest::newRow("comma outside seconds refused") << "1,5:00" << std::optional<double>();
        QTest::newRow("ten digits refused") << "1234567890:00" << std::optional<double>();
        QTest::newRow("two fractions refused") << "00:01.5.5" << std::optional<double>();
        // These count as digits in Unicode, so QChar::isDigit would accept them; only ASCII digits
        // may pass.
        QTest::newRow("full-width digits refused") << "０:01" << std::optional<double>();
        QTest::newRow("one piece") << "5" << std::optional<double>();
        QTest::newRow("letters") << "a:b" << std::optional<double>();
        QTest::newRow("four pieces") << "1:2:3:4" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("NaN refused") << "00:nan" << std::optional<double>();
        QTest::newRow("infinity refused") << "inf:00" << std::optional<double>();
        // Both fields are finite, but 1e308 * 60 exceeds the range of a double.
        QTest::newRow("overflow refused") << "1e308:1e308" << std::optional<double>();
        QTest::newRow("hexadecimal refused") << "0x1:00" << std::optional<double>();
        QTest::newRow("trailing garbage refused") << "00:01x" << std::optional<double>();
        QTest::newRow("two signs refused") << "+-1:00" << std::optional<double>();
    }

    void timestamps()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(parseTimestamp(text), seconds);
    }

    // Expected cues stand in the order the parser returns them. An empty list means that the input
    // is passed over without giving a cue.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bilingual");
        QTest::addColumn<QList<Seen>>("expected");

        // Tags go, each line is trimmed and the lines are joined with one space, giving "Hello
        // there". The text after the second end time is ignored.
        QTest::newRow("SRT with markup and CRLF")
            << "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hello</i>  \r\n<font color=\"red\">there</font>\r\n\r\n"
               "2\r\n00:00:03,000 --> 00:00:04,000 X1:10\r\nBye\r\n"
            << false << QList<Seen>{{1, 2, "Hello there", {}}, {3, 4, "Bye", {}}};
        QTest::newRow("WebVTT header, note and identifiers")
            << "WEBVTT - title\n\nNOTE a comment\n\nintro\n00:01.000 --> 00:02.000 align:start\n<v Bob>Hello\n\n"
               "00:00:03.000 --> 00:00:04.000\nBye\n"
            << false << QList<Seen>{{1, 2, "Hello", {}}, {3, 4, "Bye", {}}};
        QTest::newRow("short arrow is skipped") << "1\n00:00:01,000 -> 00:00:02,000\nx\n" << false << QList<Seen>{};
        QTest::newRow("two arrows are skipped")
            << "1\n00:00:01,000 --> 00:00:02,000 --> 00:00:03,000\nx\n" << false << QList<Seen>{};
        QTest::newRow("unreadable time is skipped") << "1\n00:00:0a,000 --> 00:00:02,000\nx\n" << false << QList<Seen>{};
        // Emptiness is judged after tags and spaces are removed, so both cues vanish.
        QTest::newRow("empty italics and spaces are no text")
            << "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n   \n\n2\n00:00:03,000 --> 00:00:04,000\n<i> </i>\n"
            << false << QList<Seen>{};
        // The "2" directly above the second timing line is that cue's number and must not end up
        // in the first text as "One 2".
        QTest::newRow("a timing line starts a cue without an empty line")
            << "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n" << false
            << QList<Seen>{{1, 2, "One", {}}, {3, 4, "Two", {}}};
        QTest::newRow("separator lines holding spaces and tabs")
            << "1\n00:00:01,000 --> 00:00:02,000\nOne\n \t \n2\n00:00:03,000 --> 00:00:04,000\nTwo\n\t\n"
               "3\n00:00:05,000 --> 00:00:06,000\nThree\n"
            << false << QList<Seen>{{1, 2, "One", {}}, {3, 4, "Two", {}}, {5, 6, "Three", {}}};
        // An arrow alone does not start a cue: neither side of this one reads as a time, so the
        // line stays in the text.
        QTest::newRow("an unreadable arrow line inside a cue stays text")
            << "00:01.000 --> 00:02.000\nsee a --> b\n" << false << QList<Seen>{{1, 2, "see a --> b", {}}};
        QTest::newRow("signed and exponent times are skipped")
            << "-00:00:05,000 --> 00:00:06,000\nx\n\n1e304:00:00 --> 1e305:00:00\ny\n" << false << QList<Seen>{};
        QTest::newRow("old Mac line ends")
            << "1\r00:00:01,000 --> 00:00:02,000\rHi\r\r2\r00:00:03,000 --> 00:00:04,000\rBye\r" << false
            << QList<Seen>{{1, 2, "Hi", {}}, {3, 4, "Bye", {}}};
        // Two line feeds close the block and the third lands in front of the "2", where it must
        // not hide the cue that follows.
        QTest::newRow("a third line feed opens the next block")
            << "1\n00:00:01,000 --> 00:00:02,000\nHi\n\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n" << false
            << QList<Seen>{{1, 2, "Hi", {}}, {3, 4, "Bye", {}}};
        // The sort is by start only and must be stable: "second" ends earlier than "first" but
        // stays behind it, since both start at 1.
        QTest::newRow("sorted by start, ties in file order")
            << "00:05.000 --> 00:06.000\nlate\n\n00:01.000 --> 00:02.000\nfirst\n\n00:01.000 --> 00:01.500\nsecond\n"
            << false << QList<Seen>{{1, 2, "first", {}}, {1, 1.5, "second", {}}, {5, 6, "late", {}}};
        // The first line becomes the text and the others are joined with a space as the
        // translation. A cue of one line gets no translation, not an empty one.
        QTest::newRow("bilingual takes the rest as translation")
            << "00:01.000 --> 00:02.000\nHello\nBonjour\nSalut\n\n00:03.000 --> 00:04.000\nAlone\n" << true
            << QList<Seen>{{1, 2, "Hello", "Bonjour Salut"}, {3, 4, "Alone", {}}};
        // The end is raised to the start, 4 to 5, and the cue is kept with zero length.
        QTest::newRow("end before start ends at the start")
            << "00:05.000 --> 00:04.000\nbackwards\n" << false << QList<Seen>{{5, 5, "backwards", {}}};
        QTest::newRow("nothing readable") << "just some text\n\nmore" << false << QList<Seen>{};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, bilingual);
        QFETCH(QList<Seen>, expected);
        const QList<TranscriptSegment> cues = parseSubtitles(text, bilingual);
        QCOMPARE(seen(cues), expected);
        for (const TranscriptSegment &c : cues)
            QVERIFY(!c.speaker && !c.words && !c.id.isNull());
    }

    // The guess is true when at least three cue blocks exist and the share with two text lines is
    // above 0.7.
    void bilingualGuess_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bilingual");
        const QString two = "00:01.000 --> 00:02.000\na\nb\n\n";
        const QString one = "00:01.000 --> 00:02.000\na\n\n";
        // 3 / 4 is 0.75, just over the limit; in the next row 2 / 3 is about 0.67.
        QTest::newRow("3 of 4 two-line blocks") << two + two + two + one << true;
        QTest::newRow("2 of 3 is not above 0.7") << two + two + one << false;
        // Every block here has two lines, so only the count of two makes the answer false.
        QTest::newRow("fewer than three blocks") << two + two << false;
        QTest::newRow("header blocks are not counted") << "WEBVTT\n\n" + two + two + two << true;
        // The line of spaces cuts "b" off from its cue, which leaves each cue with one text line.
        QTest::newRow("a line of spaces separates") << QString("00:01.000 --> 00:02.000\na\n  \nb\n\n").repeated(3)
                                                     << false;
        QTest::newRow("carriage returns only") << QString(two).replace(u'\n', u'\r').repeated(3) << true;
        // Splitting at empty lines alone would find one block, too few for a guess, so timing
        // lines must divide cues as well.
        QTest::newRow("no blank line between cues") << (QString("1\n00:01.000 --> 00:02.000\na\nb\n").repeated(4))
                                                    << true;
        QTest::newRow("CRLF") << QString(two).replace("\n", "\r\n").repeated(3) << true;
    }

    void bilingualGuess()
    {
        QFETCH(QString, text);
        QFETCH(bool, bilingual);
        QCOMPARE(looksBilingual(text), bilingual);
    }

    // Pairs both timed formats with each track. Plain text is left out because it holds no times
    // to read back.
    void roundTrip_data()
    {
        QTest::addColumn<SubtitleFormat>("format");
        QTest::addColumn<SubtitleTrack>("track");
        for (SubtitleFormat format : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
            for (SubtitleTrack track : allSubtitleTracks) {
                QTest::addRow("%s %s", qPrintable(rawValue(format)), qPrintable(rawValue(track)))
                    << format << track;
            }
        }
    }

    void roundTrip()
    {
        QFETCH(SubtitleFormat, format);
        QFETCH(SubtitleTrack, track);
        // Four cues give looksBilingual more than its minimum of three. The second swaps the
        // languages, as line position decides which is the translation, and 1.2345 has more
        // decimals than a file keeps.
        const QList<TranscriptSegment> cues{
            cue(0.001, 1.2345, "第一句", "First line"), cue(1.5, 2, "Second", "第二句"),
            cue(2, 3.999, "Third, with a comma", "Troisième"), cue(3600.5, 3602, "Late", "Tard"),
        };
        const QString rendered = renderSubtitles(cues, format, track);
        const QList<TranscriptSegment> parsed = parseSubtitles(rendered, looksBilingual(rendered));
        // A file of one track reads back as plain text cues, whatever track wrote it.
        const SubtitleTrack readBack = track == SubtitleTrack::translation ? SubtitleTrack::original : track;
        QCOMPARE(renderSubtitles(parsed, format, readBack), rendered);
        if (track == SubtitleTrack::bilingual) {
            QCOMPARE(parsed.size(), cues.size());
            for (qsizetype i = 0; i < cues.size(); ++i) {
                QCOMPARE(parsed[i].text, cues[i].text);
                QCOMPARE(parsed[i].translation, cues[i].translation);
                // Files store whole milliseconds, so times are compared at that precision and not
                // as exact doubles.
                QCOMPARE(qRound64(parsed[i].start * 1000), qRound64(cues[i].start * 1000));
                QCOMPARE(qRound64(parsed[i].end * 1000), qRound64(cues[i].end * 1000));
            }
        }
    }

    // Two cues are too few for the guess, so the file is read as one track: "你好" and "Hello"
    // become one text and the translation is lost.
    void shortBilingualFileJoinsItsSecondLines()
    {
        const QString rendered = renderSubtitles(workedExample, SubtitleFormat::srt, SubtitleTrack::bilingual);
        QVERIFY(!looksBilingual(rendered));
        const QList<TranscriptSegment> parsed = parseSubtitles(rendered, looksBilingual(rendered));
        QCOMPARE(seen(parsed), (QList<Seen>{{1, 2.5, "你好 Hello", {}}, {3, 4, "Bye", {}}}));
    }
};

// Runs with a QCoreApplication and needs no display. The moc include below is required because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_SubtitleFormats)
#include "tst_SubtitleFormats.moc"
