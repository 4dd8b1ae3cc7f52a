/*
 * Checks the small decisions behind moving through cues: which row a key step selects, where a
 * five-second jump lands, when the list follows playback, and which text is drawn over the video.
 * They take plain values and return results, so no widget is made and the test runs without a
 * graphical application. The row geometry and the cue tracker keep state between calls, so their
 * tests depend on the order of the lines.
 */
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/CueNavigation.h"
#include "ui/subtitles/OverlayLines.h"

#include <QTest>

using namespace qelo::ui::subtitles;
using qelo::store::TranscriptSegment;

class tst_CueNavigation : public QObject
{
    Q_OBJECT

private slots:
    // The columns are plain integers, so -1 stands for nullopt: no selection as an index, no move
    // as a target. The list has five cues, which makes 4 the last index.
    void steps_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("target");
        QTest::newRow("down from nothing selects the first") << -1 << 1 << 0;
        QTest::newRow("up from nothing selects the first") << -1 << -1 << 0;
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
        // An empty list has no first cue to fall back on, so even a step from nothing gives no
        // target.
        QCOMPARE(stepSelectionTarget(std::nullopt, 1, 0), std::nullopt);
    }

    // The target is held between 0 and the duration: 3 - 5 becomes 0 and 97 + 5 becomes 100. With
    // a duration of 0 both directions end at 0.
    void seekFive()
    {
        QCOMPARE(seekFiveTarget(3, 100, -5), 0.0);
        QCOMPARE(seekFiveTarget(97, 100, 5), 100.0);
        QCOMPARE(seekFiveTarget(10, 0, 5), 0.0);
        QCOMPARE(seekFiveTarget(10, 0, -5), 0.0);
        QCOMPARE(seekFiveTarget(50, 100, 5), 55.0);
    }

    // Following needs a cue, the first flag set and the second clear; each refusal changes just
    // one of these. Revealing needs a cue and a clear flag.
    void followAndReveal()
    {
        const QUuid a = QUuid::createUuid();
        QVERIFY(shouldFollowPlayingCue(a, true, false));
        QVERIFY(!shouldFollowPlayingCue(a, false, false));
        QVERIFY(!shouldFollowPlayingCue(a, true, true));
        QVERIFY(!shouldFollowPlayingCue(std::nullopt, true, false));
        QVERIFY(shouldRevealSelection(a, false));
        QVERIFY(!shouldRevealSelection(a, true));
        QVERIFY(!shouldRevealSelection(std::nullopt, false));
    }

    void observer()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        PlayingCueTracker tracker;
        // The first update reports a change even for no cue, because having seen nothing yet
        // differs from having seen no cue. After that only a different value counts.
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
        QCOMPARE(rows.rowAt(10), -1);
        // The row tops are 0, 80, 180, 260 and 380. A position on a border belongs to the lower
        // row, so 179 is in row 1 and 180 in row 2. Positions outside give the nearest row, and -1
        // is kept for a list without rows.
        rows.reset({80, 100, 80, 120, 80});
        QCOMPARE(rows.total(), 460);
        QCOMPARE(rows.top(3), 260);
        QCOMPARE(rows.rowAt(0), 0);
        QCOMPARE(rows.rowAt(179), 1);
        QCOMPARE(rows.rowAt(180), 2);
        QCOMPARE(rows.rowAt(10000), 4);
        QCOMPARE(rows.rowAt(-5), 0);
        // Row top plus half its height of 120, minus half the view of 200, gives 220.
        QCOMPARE(rows.centredScroll(3, 200), 260 + 60 - 100);
        // Reveal moves only as far as needed, and not at all for a row in view.
        QCOMPARE(rows.revealScroll(3, 200, 0), 380 - 200);
        // Row 0 lies above a view scrolled to 150, so the scroll goes back to its top. In the next
        // line row 1 covers 80 to 180 within a view of 80 to 280, so nothing moves.
        QCOMPARE(rows.revealScroll(0, 200, 150), 0);
        QCOMPARE(rows.revealScroll(1, 200, 80), 80);
    }

    void lines()
    {
        TranscriptSegment playing = TranscriptSegment::make(1, 2, QStringLiteral("playing"));
        TranscriptSegment selected = TranscriptSegment::make(3, 4, QStringLiteral("selected"));
        selected.translation = QStringLiteral("譯");
        // The playing cue comes before the selected one. Without a playing cue, the flag decides:
        // true shows nothing, false falls back to the selection.
        QCOMPARE(videoLines(playing, selected, true, SubtitleTrack::original)->primary, QStringLiteral("playing"));
        QCOMPARE(videoLines(std::nullopt, selected, true, SubtitleTrack::original), std::nullopt);
        QCOMPARE(videoLines(std::nullopt, selected, false, SubtitleTrack::original)->primary, QStringLiteral("selected"));
        QCOMPARE(videoLines(std::nullopt, std::nullopt, false, SubtitleTrack::original), std::nullopt);
        QCOMPARE(videoLines(std::nullopt, selected, false, SubtitleTrack::bilingual)->secondary, QStringLiteral("譯"));
        // A project whose translations are gone shows and exports the original, whatever the style says.
        QCOMPARE(effectiveTrack(SubtitleTrack::translation, false), SubtitleTrack::original);
        QCOMPARE(effectiveTrack(SubtitleTrack::bilingual, false), SubtitleTrack::original);
        QCOMPARE(effectiveTrack(SubtitleTrack::translation, true), SubtitleTrack::translation);
    }
};

QTEST_GUILESS_MAIN(tst_CueNavigation)
#include "tst_CueNavigation.moc"
