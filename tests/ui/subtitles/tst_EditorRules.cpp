/*
 * Checks the rules of the subtitle editor that can be tested without a window: time formatting and
 * parsing, focus, toolbar and find state, subtitle lines, export names, saving delay, row layout
 * and cue warnings. Values go straight into free functions or small state objects, and the results
 * are compared with literals, many of them from _data tables that Qt Test runs row by row. Several
 * slots repeat cases of tst_EditorBars and tst_EditorFocus, so a rule that changes needs its
 * expected values updated in both places. The stateful helpers are created inside each slot, where
 * the order of calls is part of what is checked.
 */
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/EditorRules.h"
#include "ui/subtitles/Timecode.h"

#include <QTest>

#include <limits>

using namespace qelo::ui::subtitles;
using qelo::store::TranscriptSegment;
using qelo::subtitles::SubtitleFormat;

// Makes the type known to QMetaType, which test columns use to store and fetch their values. The
// macro has to stand at namespace scope, outside the class.
Q_DECLARE_METATYPE(std::optional<double>)

class EditorRules : public QObject
{
    Q_OBJECT

private slots:
    void formatting_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00.00";
        QTest::newRow("hundredths") << 5.2 << "0:05.20";
        // Rounding happens on the whole time before it is split into fields: 59.995 s becomes 6000
        // hundredths and so 1:00.00. Rounding the seconds field alone would give 0:60.00.
        QTest::newRow("half a hundredth carries into the minute") << 59.995 << "1:00.00";
        QTest::newRow("ten minutes") << 600.0 << "10:00.00";
        // 3599.994 s rounds down to 359999 hundredths and keeps the short form; the next row
        // rounds up to 360000 and gains the hours field.
        QTest::newRow("just under an hour") << 3599.994 << "59:59.99";
        QTest::newRow("rounds into the hour") << 3599.995 << "1:00:00.00";
        QTest::newRow("hours") << 3723.45 << "1:02:03.45";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00.00";
        QTest::newRow("negative shows zero") << -3.0 << "0:00.00";
        QTest::newRow("not a number shows zero") << std::numeric_limits<double>::quiet_NaN() << "0:00.00";
        // Infinity shows zero like NaN, while the finite 1e300 below is cut to a large limit.
        QTest::newRow("infinity is clamped before conversion") << std::numeric_limits<double>::infinity() << "0:00.00";
        // 2777777777 h, 46 min and 40 s add up to 1e13 s, the largest time shown. In hundredths
        // that is 1e15, which still fits a 64-bit integer.
        QTest::newRow("huge values do not overflow") << 1e300 << "2777777777:46:40.00";
    }

    void formatting()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatTimecode(seconds), text);
    }

    void parsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("plain seconds") << "90" << std::optional(90.0);
        QTest::newRow("blanks around") << " 12 " << std::optional(12.0);
        // Blanks around the text include the ideographic space U+3000 and the tab, but not a line
        // break, as the last row shows.
        QTest::newRow("ideographic space around") << QStringLiteral("\u300012\t") << std::optional(12.0);
        QTest::newRow("exponent") << "1e2" << std::optional(100.0);
        QTest::newRow("negative becomes zero") << "-5" << std::optional(0.0);
        QTest::newRow("minutes") << "1:30" << std::optional(90.0);
        QTest::newRow("fractional seconds") << "1:30.5" << std::optional(90.5);
        QTest::newRow("own format") << "0:05.20" << std::optional(5.2);
        QTest::newRow("comma in a timestamp") << "1:02:03,45" << std::optional(3723.45);
        QTest::newRow("SRT time") << "00:01:02,500" << std::optional(62.5);
        // Whatever follows the first blank after the time is ignored.
        QTest::newRow("text after a space") << "0:05.20 later" << std::optional(5.2);
        QTest::newRow("empty piece dropped") << "1::30" << std::optional(90.0);
        // The sign belongs to its own piece: -60 + 30 is -30, which is then clamped to zero.
        QTest::newRow("negative minutes, clamped to zero") << "-1:30" << std::optional(0.0);
        // A negative piece is allowed as long as it parses: 60 - 30 gives 30.
        QTest::newRow("negative seconds piece") << "1:-30" << std::optional(30.0);
        // Within a timestamp a comma works as a decimal point in any piece, so this is 1.5 * 60 +
        // 2 = 92. Without a colon the comma is refused, see 1,5 below.
        QTest::newRow("fraction of a minute") << "1,5:2" << std::optional(92.0);
        QTest::newRow("exponent in the seconds") << "0:0:1e1" << std::optional(10.0);
        QTest::newRow("exponent in the minutes") << "1e2:00" << std::optional(6000.0);
        // Each piece is finite on its own, but 1e308 * 60 overflows to infinity, so the sum has to
        // be checked as well as the pieces.
        QTest::newRow("pieces overflowing") << "1e308:1e308" << std::optional<double>();
        // Dropping the empty piece leaves one, and a text with a colon needs two or three. In
        // 1::30 two are left, so that one parses.
        QTest::newRow("one piece") << ":30" << std::optional<double>();
        QTest::newRow("comma outside a timestamp") << "1,5" << std::optional<double>();
        QTest::newRow("four pieces") << "1:2:3:4" << std::optional<double>();
        QTest::newRow("letters") << "abc" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("infinity") << "inf" << std::optional<double>();
        QTest::newRow("infinity in a piece") << "1:inf" << std::optional<double>();
        QTest::newRow("not a number") << "nan" << std::optional<double>();
        // Hexadecimal is refused both as a plain number and inside a piece, although C-style
        // number parsing would accept it.
        QTest::newRow("hexadecimal") << "0x10" << std::optional<double>();
        QTest::newRow("hexadecimal piece") << "1:0x1p3" << std::optional<double>();
        QTest::newRow("leading garbage") << "x12" << std::optional<double>();
        QTest::newRow("trailing garbage") << "12abc" << std::optional<double>();
        QTest::newRow("overflow") << "1e999" << std::optional<double>();
        QTest::newRow("line break is no blank") << "12\n" << std::optional<double>();
    }

    void parsing()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        const std::optional<double> parsed = parseTimecode(text);
        // A mismatch ends the slot here, so parsed is known to hold a value when it is
        // dereferenced below.
        QCOMPARE(parsed.has_value(), seconds.has_value());
        if (seconds)
            QVERIFY(std::abs(*parsed - *seconds) < 1e-9);
    }

    void roundTrip()
    {
        // Hundredths on both sides of the field changes: 5999 and 6000 around the minute, 359999
        // and 360000 around the hour. The tolerance of 0.0005 s is well under one hundredth, so a
        // last digit off by one fails.
        for (int c : {0, 1, 520, 5999, 6000, 359999, 360000, 372345, 3600000}) {
            const double seconds = c / 100.0;
            QVERIFY(std::abs(*parseTimecode(formatTimecode(seconds)) - seconds) <= 0.0005);
        }
    }

    // The field commits once per Return or focus loss, and only a valid, changed time.
    void timeFieldCommits()
    {
        TimeFieldDraft field(1.234);
        QCOMPARE(field.draft(), QStringLiteral("0:01.23"));
        // Without beginEditing there is nothing to commit.
        QCOMPARE(field.commit(), std::nullopt);
        field.beginEditing();
        // The draft holds the rounded text 0:01.23, and 1.23 differs from the value 1.234, so even
        // an untouched field commits here. The commit ends the editing, which is why the next one
        // returns nothing.
        QCOMPARE(field.commit(), std::optional(1.23));
        QCOMPARE(field.commit(), std::nullopt);

        field.setValue(5);
        field.beginEditing();
        field.edit(QStringLiteral("abc"));
        // Text that doesn't parse commits nothing, and the draft goes back to the current value.
        QCOMPARE(field.commit(), std::nullopt);
        QCOMPARE(field.draft(), QStringLiteral("0:05.00"));

        field.beginEditing();
        field.edit(QStringLiteral("0:07"));
        // A value arriving during editing is stored but leaves the typed draft alone.
        field.setValue(6);
        QCOMPARE(field.draft(), QStringLiteral("0:07"));
        QCOMPARE(field.commit(), std::optional(7.0));
        // The commit only reports 7; the field itself goes back to 6, the last value set. It is up
        // to the caller to hand the accepted time back through setValue.
        QCOMPARE(field.draft(), QStringLiteral("0:06.00"));

        field.beginEditing();
        field.edit(QStringLiteral("6.0004"));
        // 6.0004 is so close to the value 6 that it counts as unchanged, while the difference of
        // 0.004 in the first commit above did not.
        QCOMPARE(field.commit(), std::nullopt);
    }

    void focusRule()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QVERIFY(EditorFocus::text(a) == EditorFocus::text(a));
        QVERIFY(!(EditorFocus::text(a) == EditorFocus::text(b)));
        QVERIFY(!(EditorFocus::text(a) == EditorFocus::translation(a)));
        QCOMPARE(qHash(EditorFocus::start(a)), qHash(EditorFocus::start(a)));
        // The result is the cue to select, or nullopt to leave the selection alone. Title and find
        // focus carry no cue and so can't change it.
        QCOMPARE(selectionForFocus(EditorFocus::start(b), a), std::optional(b));
        QCOMPARE(selectionForFocus(EditorFocus::text(a), a), std::nullopt);
        QCOMPARE(selectionForFocus(EditorFocus::title(), a), std::nullopt);
        QCOMPARE(selectionForFocus(EditorFocus::find(), std::nullopt), std::nullopt);
        QCOMPARE(selectionForFocus(std::nullopt, a), std::nullopt);
    }

    void keysForFields_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesField");
        QTest::newRow("space types") << int(Qt::Key_Space) << 0 << true;
        QTest::newRow("arrows move the caret") << int(Qt::Key_Left) << 0 << true;
        // Undo, redo and Ctrl+Backspace are shortcuts that a focused field handles on its own
        // text; the rows ending in false are taken for cue commands or find even while the user
        // types.
        QTest::newRow("undo edits the text") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true;
        QTest::newRow("redo edits the text") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Backspace deletes in the field") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << true;
        QTest::newRow("split acts on cues") << int(Qt::Key_K) << int(Qt::ControlModifier) << false;
        QTest::newRow("add acts on cues") << int(Qt::Key_I) << int(Qt::ControlModifier) << false;
        QTest::newRow("merge acts on cues") << int(Qt::Key_J) << int(Qt::ControlModifier) << false;
        QTest::newRow("start acts on cues") << int(Qt::Key_BracketLeft) << int(Qt::ControlModifier) << false;
        QTest::newRow("find acts everywhere") << int(Qt::Key_F) << int(Qt::ControlModifier) << false;
    }

    void keysForFields()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reachesField);
        QCOMPARE(keyReachesField(key, Qt::KeyboardModifiers(modifiers), true), reachesField);
        // With the last argument false no key of the table is held back for a field.
        QCOMPARE(keyReachesField(key, Qt::KeyboardModifiers(modifiers), false), false);
    }

    void stats_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("cues");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("translated to English") << 95.0 << 42 << true << "en" << QStringLiteral("1:35 · 42 句 · 譯文：英文");
        QTest::newRow("empty project") << 0.0 << 0 << false << "" << QStringLiteral("0:00 · 0 句");
        // The code xx is unknown, so the translation part is left out although the project is
        // translated. The next row leaves it out for the opposite reason: a known language but no
        // translation.
        QTest::newRow("unknown language") << 3700.0 << 3 << true << "xx" << QStringLiteral("1:01:40 · 3 句");
        QTest::newRow("language without translation") << 10.0 << 1 << false << "ja" << QStringLiteral("0:10 · 1 句");
    }

    void stats()
    {
        QFETCH(double, duration);
        QFETCH(int, cues);
        QFETCH(bool, translated);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QCOMPARE(statsText(duration, cues, translated, language.isEmpty() ? std::nullopt : std::optional(language)), text);
    }

    void lines()
    {
        TranscriptSegment playing = TranscriptSegment::make(1, 2, QStringLiteral("playing"));
        TranscriptSegment selected = TranscriptSegment::make(3, 4, QStringLiteral("selected"));
        selected.translation = QStringLiteral("譯");
        // The playing cue wins over the selected one.
        QCOMPARE(videoLines(playing, selected, true, SubtitleTrack::original)->primary, QStringLiteral("playing"));
        // With the flag true and no cue playing nothing is shown; the selected cue fills in only
        // when the flag is false, as in the next check.
        QCOMPARE(videoLines(std::nullopt, selected, true, SubtitleTrack::original), std::nullopt);
        QCOMPARE(videoLines(std::nullopt, selected, false, SubtitleTrack::original)->primary, QStringLiteral("selected"));
        QCOMPARE(videoLines(std::nullopt, std::nullopt, false, SubtitleTrack::original), std::nullopt);
        // In the bilingual track the original stays the primary line and the translation becomes
        // the secondary one.
        QCOMPARE(videoLines(std::nullopt, selected, false, SubtitleTrack::bilingual)->secondary, QStringLiteral("譯"));
        // A project whose translations are gone shows and exports the original, whatever the style says.
        QCOMPARE(effectiveTrack(SubtitleTrack::translation, false), SubtitleTrack::original);
        QCOMPARE(effectiveTrack(SubtitleTrack::bilingual, false), SubtitleTrack::original);
        QCOMPARE(effectiveTrack(SubtitleTrack::translation, true), SubtitleTrack::translation);
    }

    void shift_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("plus sign") << "+1.5" << std::optional(1.5);
        QTest::newRow("plain") << "1.50" << std::optional(1.5);
        // A shift may be negative, unlike a time code, where parseTimecode clamps to zero.
        QTest::newRow("negative") << "-2" << std::optional(-2.0);
        // Zero gives no value, just like text that isn't a number, so a caller can't tell the two
        // apart.
        QTest::newRow("zero") << "0" << std::optional<double>();
        QTest::newRow("letters") << "abc" << std::optional<double>();
        // Blanks aren't trimmed here, while parseTimecode accepts them around the number.
        QTest::newRow("leading blank") << " 1" << std::optional<double>();
        QTest::newRow("infinity") << "inf" << std::optional<double>();
        QTest::newRow("not a number") << "nan" << std::optional<double>();
        QTest::newRow("hexadecimal") << "0x10" << std::optional<double>();
        QTest::newRow("overflow") << "1e999" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
        QTest::newRow("only plus") << "+" << std::optional<double>();
    }

    void shift()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        // Exact comparison works because 1.5 and -2 have exact binary values; a row with 0.1 would
        // depend on how the text is rounded.
        QCOMPARE(parseShift(text), seconds);
    }

    void exportNames_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("title");
        // Track and format travel as integers and are cast to their enums below. The rows rely on
        // the order original, translation, bilingual and on the order srt, vtt, txt, so inserting
        // an enumerator changes what they test.
        QTest::addColumn<int>("track");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("original") << "Trip to Kyoto.mov" << "" << 0 << "" << 0 << "Trip to Kyoto.srt";
        QTest::newRow("translation into Japanese") << "Trip to Kyoto.mov" << "" << 1 << "ja" << 0 << "Trip to Kyoto.ja.srt";
        QTest::newRow("translation without language") << "Trip to Kyoto.mov" << "" << 1 << "" << 1
                                                      << "Trip to Kyoto.translation.vtt";
        // An unknown language code isn't copied into the name; the word translation takes its
        // place. Otherwise the text ../x would bring a path separator into the file name.
        QTest::newRow("unknown language") << "Trip to Kyoto.mov" << "" << 1 << "../x" << 1
                                          << "Trip to Kyoto.translation.vtt";
        QTest::newRow("bilingual") << "Trip to Kyoto.mov" << "" << 2 << "" << 2 << QStringLiteral("Trip to Kyoto.雙語.txt");
        QTest::newRow("only the last extension goes") << "clip.final.mp4" << "" << 0 << "" << 0 << "clip.final.srt";
        // The title is used because no source name is given. In the rows with a source the title
        // is empty, so the base comes from the file name without its last extension.
        QTest::newRow("display title without source") << "" << "會議" << 1 << "zh-Hant" << 0 << QStringLiteral("會議.zh-Hant.srt");
        QTest::newRow("empty title") << "" << "" << 0 << "" << 0 << "QELO.srt";
        // Both kinds of slash become a hyphen, while the control characters in the next row vanish
        // without a replacement.
        QTest::newRow("slashes never reach the name") << "" << "a/b\\c" << 0 << "" << 0 << "a-b-c.srt";
        // QStringLiteral keeps the characters after the embedded NUL; a plain string literal would
        // end there. The line separator U+2028 is dropped too.
        QTest::newRow("control characters dropped") << "" << QStringLiteral("a\u0000b\u0007\nc\u2028") << 0 << "" << 0
                                                    << "abc.srt";
        // A name made of dots would mean a folder, so it falls back to QELO just like an empty
        // title.
        QTest::newRow("dot names fall back") << "" << ".." << 0 << "" << 0 << "QELO.srt";
    }

    void exportNames()
    {
        QFETCH(QString, source);
        QFETCH(QString, title);
        QFETCH(int, track);
        QFETCH(QString, language);
        QFETCH(int, format);
        QFETCH(QString, name);
        const QString base = exportBaseName(source.isEmpty() ? std::nullopt : std::optional(source), title);
        const QString file = exportFileName(base, SubtitleTrack(track),
                                            language.isEmpty() ? std::nullopt : std::optional(language), SubtitleFormat(format));
        QCOMPARE(file, name);
        // Holds for all rows, whatever their expected name. U+2028 is a line separator and not in
        // the control category, so it is the comparison above that covers it.
        for (QChar c : file)
            QVERIFY(c != u'/' && c.category() != QChar::Other_Control);
    }

    void folders()
    {
        QCOMPARE(sourceFolder(QStringLiteral("/home/me/Videos/a.mp4")), std::optional(QStringLiteral("/home/me/Videos")));
        QCOMPARE(sourceFolder(std::nullopt), std::nullopt);
        // A known language code of the project wins over the target passed second; a missing or
        // unknown code leaves that target in place.
        QCOMPARE(initialTranslateTarget(QStringLiteral("ko"), qelo::app::TranslationTarget::english),
                 qelo::app::TranslationTarget::korean);
        QCOMPARE(initialTranslateTarget(std::nullopt, qelo::app::TranslationTarget::french),
                 qelo::app::TranslationTarget::french);
        QCOMPARE(initialTranslateTarget(QStringLiteral("xx"), qelo::app::TranslationTarget::german),
                 qelo::app::TranslationTarget::german);
    }

    void menus_data()
    {
        QTest::addColumn<bool>("cues");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("media");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("expected");
        // picker translate export shift remove retranscribe-shown retranscribe-enabled import
        QTest::newRow("empty project") << false << false << false << true << true << "00000111";
        QTest::newRow("plain project") << true << false << false << true << false << "01110101";
        // While busy, the picker, export, shift and removing the translation stay available;
        // translating and importing are blocked. Retranscribing isn't even shown, since there is
        // no media.
        QTest::newRow("translated and busy") << true << true << true << false << true << "10111000";
        QTest::newRow("ready engine") << true << true << false << true << true << "11111111";
    }

    void menus()
    {
        QFETCH(bool, cues);
        QFETCH(bool, translated);
        QFETCH(bool, busy);
        QFETCH(bool, media);
        QFETCH(bool, ready);
        QFETCH(QString, expected);
        const ToolbarState s = toolbarState(cues, translated, busy, media, ready);
        QString seen;
        // This order has to match the column comment above and the digits of the expected strings.
        for (bool b : {s.trackPicker, s.translateEnabled, s.exportEnabled, s.shiftEnabled, s.removeTranslationShown,
                       s.retranscribeShown, s.retranscribeEnabled, s.importEnabled})
            seen += b ? u'1' : u'0';
        QCOMPARE(seen, expected);
    }

    void findCountsAndNumbers()
    {
        QCOMPARE(findCountText({}, 5), QString());
        QCOMPARE(findCountText(QStringLiteral("a"), 0), QStringLiteral("0 句"));
        QCOMPARE(findCountText(QStringLiteral("a"), 12), QStringLiteral("12 句"));
        QCOMPARE(emptyFindText(true, QStringLiteral("鯨")), std::optional<QString>(QStringLiteral("沒有字幕包含「鯨」")));
        // The message needs both conditions, the first flag true and a non-empty query.
        QCOMPARE(emptyFindText(false, QStringLiteral("鯨")), std::nullopt);
        QCOMPARE(emptyFindText(true, QString()), std::nullopt);

        QList<TranscriptSegment> list;
        for (int i = 0; i < 50; ++i)
            list.append(TranscriptSegment::make(i, i + 1, QString::number(i)));
        const auto cues = qelo::subtitles::CueList::fromList(list);
        // The ids come from the segments in list, so fromList has to keep them; with new ids the
        // filter would find no rows.
        const QSet<QUuid> matches{list.at(2).id, list.at(16).id, list.at(41).id};
        QCOMPARE(visibleRows(cues, findFilter(true, QStringLiteral("x"), matches)), (QList<qsizetype>{2, 16, 41}));
        QCOMPARE(visibleRows(cues, findFilter(true, QStringLiteral("x"), {})), QList<qsizetype>());
        QCOMPARE(visibleRows(cues, findFilter(true, {}, {})).size(), 50);
        // A closed find shows all rows even though a query and matches are still passed in.
        QCOMPARE(visibleRows(cues, findFilter(false, QStringLiteral("x"), matches)).size(), 50);
        QVERIFY(findFilter(false, QStringLiteral("x"), matches).matches.isEmpty());
    }

    void commandBar()
    {
        const CommandBarState none;
        // Guards the defaults: a state computed from nothing has to equal a default-constructed
        // one.
        QCOMPARE(commandBarState(false, false, false), none);
        const CommandBarState editing = commandBarState(true, true, false);
        QVERIFY(editing.split && editing.merge && editing.remove && editing.setStart && editing.setEnd);
        QVERIFY(editing.undo && !editing.redo);
    }

    void splitCursors()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QCOMPARE(splitCursor(EditorFocus::text(a), a, true, 3), std::optional<qsizetype>(3));
        QCOMPARE(splitCursor(EditorFocus::text(b), a, true, 3), std::nullopt);
        QCOMPARE(splitCursor(EditorFocus::translation(a), a, true, 3), std::nullopt);
        QCOMPARE(splitCursor(std::nullopt, a, true, 3), std::nullopt);
        // The same focus and cue as in the first check, but the flag is false, so the cursor
        // position 3 is ignored.
        QCOMPARE(splitCursor(EditorFocus::text(a), a, false, 3), std::nullopt);
        QCOMPARE(textCursorOffset(QStringLiteral("ab"), QStringLiteral("ab"), 1), std::optional<qsizetype>(1));
        // Characters, not code units: an emoji and a combining mark count once each.
        const QString text = QStringLiteral("😀e\u0301x");
        // Position 4 counts code units: two for the emoji, one for e and one for its accent. That
        // makes two characters, so a split there doesn't cut through either of them.
        QCOMPARE(textCursorOffset(text, text, 4), std::optional<qsizetype>(2));
        QCOMPARE(textCursorOffset(text, QStringLiteral("other"), 1), std::nullopt);
        QCOMPARE(textCursorOffset(text, text, 99), std::nullopt);
    }

    void steps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("target");
        // Plain ints can't express a missing index, so -1 stands for no selection in the index
        // column and for no move in the target column.
        QTest::newRow("down from nothing selects the first") << -1 << 1 << 0;
        QTest::newRow("up from nothing selects the first") << -1 << -1 << 0;
        // Selection doesn't wrap around: with 5 cues, stepping up from 0 or down from 4 gives no
        // target.
        QTest::newRow("up on the first does nothing") << 0 << -1 << -1;
        QTest::newRow("down on the last does nothing") << 4 << 1 << -1;
        QTest::newRow("down") << 2 << 1 << 3;
    }

    void steps()
    {
        QFETCH(int, index);
        QFETCH(int, step);
        QFETCH(int, target);
        const auto result = stepSelectionTarget(index < 0 ? std::nullopt : std::optional<qsizetype>(index), step, 5);
        QCOMPARE(result, target < 0 ? std::nullopt : std::optional<qsizetype>(target));
        // In an empty list there is no first cue to fall back to. The check doesn't depend on the
        // row and simply runs again with each.
        QCOMPARE(stepSelectionTarget(std::nullopt, 1, 0), std::nullopt);
    }

    void seekFive()
    {
        // 3 - 5 would be -2 and is cut to 0; in the next check 97 + 5 is cut to the duration of
        // 100.
        QCOMPARE(seekFiveTarget(3, 100, -5), 0.0);
        QCOMPARE(seekFiveTarget(97, 100, 5), 100.0);
        // With a duration of 0 both directions end at 0, though the current position is 10.
        QCOMPARE(seekFiveTarget(10, 0, 5), 0.0);
        QCOMPARE(seekFiveTarget(10, 0, -5), 0.0);
        QCOMPARE(seekFiveTarget(50, 100, 5), 55.0);
    }

    void saveDelay_data()
    {
        QTest::addColumn<double>("now");
        QTest::addColumn<int>("delay");
        QTest::newRow("the first edit waits for quiet") << 0.0 << 800;
        QTest::newRow("quiet still fits") << 1.0 << 800;
        // Two limits compete, and the earlier one wins: 800 ms of quiet after an edit, or 2 s
        // after the first unsaved one. At 1.5 s only 500 ms are left, while at 1.0 s the remaining
        // 1000 ms leave room for the full 800.
        QTest::newRow("the deadline comes first") << 1.5 << 500;
        QTest::newRow("at the deadline") << 2.0 << 0;
        // The remaining time would be -5000 ms; it is cut to 0, so the result can be used as a
        // timer interval.
        QTest::newRow("past the deadline") << 7.0 << 0;
    }
    void saveDelay()
    {
        QFETCH(double, now);
        QFETCH(int, delay);
        // Times are in seconds but the quiet period and the result in milliseconds. Both times
        // start from 100, so the delay has to come from their difference and not from the absolute
        // time.
        QCOMPARE(nextSaveDelayMs(100 + now, 100, 800, 2.0), delay);
    }

    void followAndReveal()
    {
        const QUuid a = QUuid::createUuid();
        // Following needs a playing cue, the first flag true and the second one false; each check
        // below breaks one of these.
        QVERIFY(shouldFollowPlayingCue(a, true, false));
        QVERIFY(!shouldFollowPlayingCue(a, false, false));
        QVERIFY(!shouldFollowPlayingCue(a, true, true));
        QVERIFY(!shouldFollowPlayingCue(std::nullopt, true, false));
        // Revealing needs a selected cue and a false flag.
        QVERIFY(shouldRevealSelection(a, false));
        QVERIFY(!shouldRevealSelection(a, true));
        QVERIFY(!shouldRevealSelection(std::nullopt, false));
    }

    void observer()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        PlayingCueTracker tracker;
        // The first update reports a change even when no cue is playing, so the tracker has to
        // tell a state not yet set from one without a cue. From then on only a different value
        // counts, including the change back to none.
        QVERIFY(tracker.update(std::nullopt));
        QVERIFY(!tracker.update(std::nullopt));
        QVERIFY(tracker.update(a));
        QVERIFY(!tracker.update(a));
        QVERIFY(tracker.update(std::nullopt));
        QVERIFY(tracker.update(b));
        PlayingCueTracker first;
        QVERIFY(first.update(a));
    }

    // The lookup behind painting only the rows in view, centring the playing row and revealing a selection.
    void rowGeometry()
    {
        CueRowGeometry rows;
        // Before reset there are no rows, and -1 says so. Once rows exist, positions outside them
        // are clamped to the first or last row instead.
        QCOMPARE(rows.rowAt(10), -1);
        // Heights give the tops 0, 80, 180, 260 and 380 and a total of 460.
        rows.reset({80, 100, 80, 120, 80});
        QCOMPARE(rows.total(), 460);
        QCOMPARE(rows.top(3), 260);
        QCOMPARE(rows.rowAt(0), 0);
        // A row includes its top pixel but not its bottom edge: row 1 covers 80 to 179, and 180
        // already belongs to row 2.
        QCOMPARE(rows.rowAt(179), 1);
        QCOMPARE(rows.rowAt(180), 2);
        QCOMPARE(rows.rowAt(10000), 4);
        QCOMPARE(rows.rowAt(-5), 0);
        // Top of the row plus half its height of 120, minus half the view of 200, gives 220.
        QCOMPARE(rows.centredScroll(3, 200), 260 + 60 - 100);
        // Reveal moves only as far as needed, and not at all for a row in view.
        QCOMPARE(rows.revealScroll(3, 200, 0), 380 - 200);
        // Row 0 lies above a view that starts at 150, so its top is aligned with the top of the
        // view.
        QCOMPARE(rows.revealScroll(0, 200, 150), 0);
        // Row 1 spans 80 to 180 and fits in the view from 80 to 280, so the scroll position stays.
        QCOMPARE(rows.revealScroll(1, 200, 80), 80);
    }

    void warnings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("length");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString fast = QStringLiteral("每秒 %1 字，觀眾可能來不及看。可以延長時間或刪減文字。");
        const QString longLine = QStringLiteral("超過每行 %1 字。可以分割或刪減。");
        // 19 characters in 2 s are 9.5 per second, shown rounded as 10. The next row has exactly 9
        // per second and passes.
        QTest::newRow("19 Chinese characters in 2 s") << QString(19, QChar(0x5B57)) << 2.0 << 18 << "太快" << fast.arg(10);
        QTest::newRow("18 Chinese characters in 2 s") << QString(18, QChar(0x5B57)) << 2.0 << 18 << "" << "";
        // Punctuation and spaces don't count towards speed; otherwise even this short text would
        // be far too fast in 0.01 s.
        QTest::newRow("punctuation only is never fast") << QStringLiteral("，。 !?") << 0.01 << 18 << "" << "";
        // No speed is computed for a cue without duration, but the length of its lines is still
        // checked.
        QTest::newRow("zero length is never fast") << QString(40, u'a') << 0.0 << 16 << "太長" << longLine.arg(36);
        // Both limits are broken here, yet only one warning can be returned, and speed comes
        // first.
        QTest::newRow("speed wins over length") << QString(40, u'a') << 1.0 << 16 << "太快" << fast.arg(40);
        QTest::newRow("36 characters fit") << QString(36, u'a') << 4.0 << 16 << "" << "";
        QTest::newRow("37 characters are long") << QString(37, u'a') << 4.0 << 16 << "太長" << longLine.arg(36);
        // 20 letters and 17 spaces make 37, one over the limit of 36, although spaces are left out
        // of the speed.
        QTest::newRow("spaces count towards length") << QString(20, u'a') + QString(17, u' ') << 4.0 << 16 << "太長"
                                                     << longLine.arg(36);
        QTest::newRow("only line feeds") << QStringLiteral("\n\n") << 1.0 << 16 << "" << "";
        // Length is measured per line: the second line has 37 characters. The 42 letters in 4 s
        // are 10.5 per second and still not too fast, unlike the 9.5 of the first row, so the
        // speed limit isn't one fixed number for all texts.
        QTest::newRow("long second line") << QStringLiteral("short\n") + QString(37, u'b') << 4.0 << 16 << "太長"
                                          << longLine.arg(36);
    }

    void warnings()
    {
        QFETCH(QString, text);
        QFETCH(double, length);
        QFETCH(int, maxChars);
        QFETCH(QString, title);
        QFETCH(QString, message);
        // The function takes start and end times, so the length from the table is added to an
        // arbitrary start of 10.
        const std::optional<CueWarning> warning = cueWarning(text, 10, 10 + length, maxChars);
        // An empty title in a row means that no warning is expected.
        QCOMPARE(warning.has_value(), !title.isEmpty());
        if (warning) {
            QCOMPARE(warning->title, title);
            QCOMPARE(warning->message, message);
        }
    }

    void translationProgress_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        // The percentage is cut off, not rounded: 42.6 shows as 42, so 100% doesn't appear before
        // the work is complete.
        QTest::newRow("truncated") << 0.426 << QStringLiteral("翻譯中 42%");
        QTest::newRow("done") << 1.0 << QStringLiteral("翻譯中 100%");
        QTest::newRow("above one") << 7.5 << QStringLiteral("翻譯中 100%");
        QTest::newRow("negative") << -0.5 << QStringLiteral("翻譯中 0%");
        // NaN and infinity have to be handled before the conversion to an integer, which is
        // undefined for values out of range. NaN counts as no progress, infinity as complete.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("翻譯中 0%");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QStringLiteral("翻譯中 100%");
    }

    void translationProgress()
    {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        QCOMPARE(translationProgressText(fraction), text);
    }

    void translations()
    {
        const QList<QUuid> ids{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
        // Texts are matched to ids by position. The empty and the missing text leave no entry, and
        // the fourth text has no id to go with, so one entry remains.
        const QHash<QUuid, QString> map
            = translationMap(ids, {QStringLiteral("one"), QString(), std::nullopt, QStringLiteral("extra")});
        QCOMPARE(map.size(), 1);
        QCOMPARE(map.value(ids.at(0)), QStringLiteral("one"));
    }
};

// Starts a QCoreApplication without the GUI part, so the tests run without a display. Slots added
// here can't create widgets, even though a view header is included.
QTEST_GUILESS_MAIN(EditorRules)
#include "tst_EditorRules.moc"
