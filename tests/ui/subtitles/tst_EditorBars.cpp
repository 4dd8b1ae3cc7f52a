/*
 * Checks the functions that feed the editor's bars: the statistics text, the menu flags, the
 * command bar state, and the find count, empty message and row filter. Table tests come in pairs:
 * the slot ending in _data declares typed columns and rows, and Qt Test then runs the slot of the
 * same name once per row, which reads the values back with QFETCH. Expected values are spelled out
 * as literal text, so changed wording or a changed flag fails here. The slots share no state and
 * can run in any order.
 */
#include "ui/subtitles/CommandBarState.h"
#include "ui/subtitles/CueFind.h"
#include "ui/subtitles/EditorToolbarState.h"

#include <QTest>

using namespace qelo::ui::subtitles;
using qelo::store::TranscriptSegment;

class tst_EditorBars : public QObject
{
    Q_OBJECT

private slots:
    void stats_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("cues");
        QTest::addColumn<bool>("translated");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("translated to English") << 95.0 << 42 << true << "en" << QStringLiteral("1:35 · 42 句 · 譯文：英文");
        QTest::newRow("empty project") << 0.0 << 0 << false << "" << QStringLiteral("0:00 · 0 句");
        // 3700 s is 1 h, 1 min and 40 s, so an hours field appears, while 95 s above stays 1:35. A
        // language code without a known name drops the whole translation part instead of showing
        // the raw code.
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
        // The column holds a plain QString, so an empty one stands for a project without a
        // language and becomes nullopt here.
        QCOMPARE(statsText(duration, cues, translated, language.isEmpty() ? std::nullopt : std::optional(language)), text);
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
        // Without a ready engine the retranscribe entry is still shown (sixth digit 1) but
        // disabled (seventh digit 0).
        QTest::newRow("plain project") << true << false << false << true << false << "01110101";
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
        // The flags are read in the order of the digits in the expected strings. Reordering one
        // without the other makes the rows compare the wrong flags.
        for (bool b : {s.trackPicker, s.translateEnabled, s.exportEnabled, s.shiftEnabled, s.removeTranslationShown,
                       s.retranscribeShown, s.retranscribeEnabled, s.importEnabled})
            seen += b ? u'1' : u'0';
        QCOMPARE(seen, expected);
    }

    void commandBar()
    {
        const CommandBarState none;
        // With all inputs false the result has to equal a default-constructed state, so a new
        // member needs an initial value that matches.
        QCOMPARE(commandBarState(false, false, false), none);
        const CommandBarState editing = commandBarState(true, true, false);
        QVERIFY(editing.split && editing.merge && editing.remove && editing.setStart && editing.setEnd);
        QVERIFY(editing.undo && !editing.redo);
    }

    void findCountsAndNumbers()
    {
        // An empty query gives no count text, even when the count passed in is 5.
        QCOMPARE(findCountText({}, 5), QString());
        QCOMPARE(findCountText(QStringLiteral("a"), 0), QStringLiteral("0 句"));
        QCOMPARE(findCountText(QStringLiteral("a"), 12), QStringLiteral("12 句"));
        QCOMPARE(emptyFindText(true, QStringLiteral("鯨")), std::optional<QString>(QStringLiteral("沒有字幕包含「鯨」")));
        QCOMPARE(emptyFindText(false, QStringLiteral("鯨")), std::nullopt);
        QCOMPARE(emptyFindText(true, QString()), std::nullopt);

        QList<TranscriptSegment> list;
        for (int i = 0; i < 50; ++i)
            list.append(TranscriptSegment::make(i, i + 1, QString::number(i)));
        const auto cues = qelo::subtitles::CueList::fromList(list);
        const QSet<QUuid> matches{list.at(2).id, list.at(16).id, list.at(41).id};
        // The query x occurs in none of the texts 0 to 49, so the rows come from the id set alone.
        // The list needs its own parentheses because the preprocessor would split the macro
        // arguments at the commas inside the braces.
        QCOMPARE(visibleRows(cues, findFilter(true, QStringLiteral("x"), matches)), (QList<qsizetype>{2, 16, 41}));
        // An open find with a query but no matches hides all rows; with an empty query, as in the
        // next check, all 50 stay.
        QCOMPARE(visibleRows(cues, findFilter(true, QStringLiteral("x"), {})), QList<qsizetype>());
        QCOMPARE(visibleRows(cues, findFilter(true, {}, {})).size(), 50);
        QCOMPARE(visibleRows(cues, findFilter(false, QStringLiteral("x"), matches)).size(), 50);
        // A closed find drops the ids it was given, so old matches can't go on filtering the list.
        QVERIFY(findFilter(false, QStringLiteral("x"), matches).matches.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_EditorBars)
#include "tst_EditorBars.moc"
