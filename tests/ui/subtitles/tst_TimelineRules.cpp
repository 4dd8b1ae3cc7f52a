/*
 * Checks the geometry and pointer rules of the subtitle timeline and the video pane as plain
 * numbers, without a window. The layout tests pass sizes or a viewport, written as points per
 * second, start time and width, and compare the resulting rectangles, ticks and bars. The
 * interaction tests build a scene over a cue list and ask what lies under a pointer, or feed a
 * gesture a path and compare the requests it returns. An x position is (time - start) * scale
 * throughout, so at scale 60 and start 0 the point 120 is 2 s.
 */
#include "ui/subtitles/TimelineInteraction.h"
#include "ui/subtitles/TimelineLayout.h"
#include "ui/subtitles/VideoLayout.h"

#include <QTest>

using namespace qelo::ui::subtitles;
using qelo::store::TranscriptSegment;
using qelo::subtitles::CueList;

namespace {

// The tests find cues again by the id of the segment made here, so they keep the source list next
// to the CueList built from it.
TranscriptSegment cue(double start, double end, const QString &text = QStringLiteral("字幕"))
{
    return TranscriptSegment::make(start, end, text);
}

// Absolute tolerance for results of divisions and ratios. A NaN on either side compares false and
// so fails the test.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

class TimelineRules : public QObject
{
    Q_OBJECT

private slots:
    void fittedRect_data()
    {
        QTest::addColumn<QSizeF>("video");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QRectF>("expected");
        // The height limits: 450 * 1080 / 1920 = 253.125 wide, and half of the remaining 546.875
        // goes to the left.
        QTest::newRow("portrait video in a wide area") << QSizeF(1080, 1920) << QSizeF(800, 450)
                                                       << QRectF(273.4375, 0, 253.125, 450);
        // A default QSizeF is -1 by -1 and therefore invalid, which the test slot turns into "no
        // video size". At 16:9 the width limits: 640 gives 360 high, with 60 above.
        QTest::newRow("audio is laid out at 16:9") << QSizeF() << QSizeF(640, 480) << QRectF(0, 60, 640, 360);
        QTest::newRow("a flat strip") << QSizeF(1920, 1080) << QSizeF(1000, 100)
                                      << QRectF((1000 - 100 * 16.0 / 9) / 2, 0, 100 * 16.0 / 9, 100);
        QTest::newRow("a zero-sized area is empty") << QSizeF(1920, 1080) << QSizeF(0, 0) << QRectF();
        // A zero width still counts as valid for QSizeF, so this size reaches the function as a
        // real video and must not fall back to 16:9.
        QTest::newRow("a video without area is empty") << QSizeF(0, 1080) << QSizeF(800, 450) << QRectF();
    }

    void fittedRect()
    {
        QFETCH(QSizeF, video);
        QFETCH(QSizeF, area);
        QFETCH(QRectF, expected);
        const std::optional<QSizeF> size = video.isValid() ? std::optional(video) : std::nullopt;
        const QRectF rect = fittedVideoRect(size, area);
        QVERIFY2(near(rect.x(), expected.x()) && near(rect.y(), expected.y()) && near(rect.width(), expected.width())
                     && near(rect.height(), expected.height()),
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())));
    }

    void overlay()
    {
        // Text size follows the picture's height and side padding its width: 450 * 0.056 = 25.2
        // and 253.125 * 0.05 = 12.65625. The second size is 0.78 of the first and the spacing 0.2
        // of it. A height of 100 would give 5.6, so the lower limit of 9 applies, as it does for
        // an empty rectangle.
        const OverlayMetrics portrait = overlayMetrics(QRectF(273.4375, 0, 253.125, 450));
        QVERIFY(near(portrait.primarySize, 25.2));
        QVERIFY(near(portrait.secondarySize, 19.656));
        QVERIFY(near(portrait.spacing, 5.04));
        QVERIFY(near(portrait.sidePadding, 12.65625));
        QVERIFY(near(portrait.bottomPadding, 27));
        QVERIFY(near(overlayMetrics(QRectF(0, 60, 640, 360)).primarySize, 20.16));
        QCOMPARE(overlayMetrics(QRectF(0, 0, 177, 100)).primarySize, 9.0);
        QCOMPARE(overlayMetrics(QRectF()).primarySize, 9.0);
        // The mark stops growing at 72; for 200 it is 36, or 0.18 of the length.
        QCOMPARE(placeholderMarkSize(640), 72.0);
        QVERIFY(near(placeholderMarkSize(200), 36));
    }

    void paneWidth_data()
    {
        QTest::addColumn<double>("work");
        QTest::addColumn<double>("expected");
        // 46 % of 700 is 322 and 700 - 420 is 280; the smaller, 280, is then raised to 340.
        QTest::newRow("narrow window keeps 340") << 700.0 << 340.0;
        QTest::newRow("wide window takes 46 %") << 1600.0 << 736.0;
        // At 900 the 46 % share, 414, is below the 480 left after 420, so the share decides. The
        // 420 rule decides only between 760 and about 778.
        QTest::newRow("middle leaves 420 for the list") << 900.0 << 414.0;
    }

    void paneWidth()
    {
        QFETCH(double, work);
        QFETCH(double, expected);
        // Repeats the formula next to the fixed numbers, so a changed constant shows up in both
        // checks.
        QVERIFY(near(videoPaneWidth(work), std::max(std::min(work * 0.46, work - 420), 340.0)));
        QVERIFY(near(videoPaneWidth(work), expected));
    }

    void videoHeight()
    {
        QVERIFY(near(videoHeightInPane(std::nullopt, QSizeF(340, 600)), 340 / (16.0 / 9)));
        // At full width this portrait video would be about 711 high; it is cut to 230, leaving 70
        // of the pane's 300. In the next check the pane is only 100 high, and the result stays at
        // 120, more than the pane itself.
        QCOMPARE(videoHeightInPane(QSizeF(1080, 1920), QSizeF(400, 300)), 230.0);
        QCOMPARE(videoHeightInPane(QSizeF(1920, 1080), QSizeF(2000, 100)), 120.0);
    }

    void tickIntervals_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("interval");
        QTest::newRow("closest zoom") << 400.0 << 0.5;
        // 2 s at 60 points per second puts ticks 120 points apart, as 30 s does at scale 4. At
        // 0.01 the largest step is used even though its ticks are only 36 points apart.
        QTest::newRow("default zoom") << 60.0 << 2.0;
        QTest::newRow("farthest zoom") << 4.0 << 30.0;
        QTest::newRow("beyond the ladder") << 0.01 << 3600.0;
    }

    void tickIntervals()
    {
        QFETCH(double, scale);
        QFETCH(double, interval);
        QCOMPARE(tickInterval(scale), interval);
    }

    void ticks()
    {
        // The view runs from 3.5 to 13.5 s with a step of 2 s. Ticks start at the last multiple at
        // or before the left edge, so the first is 2 s at (2 - 3.5) * 60 = -90, and 12 s is the
        // sixth.
        const QList<TimelineTick> ticks = timelineTicks({60, 3.5, 600});
        QCOMPARE(ticks.size(), 6);
        QCOMPARE(ticks.first().time, 2.0);
        QCOMPARE(ticks.first().x, -90.0);
        QCOMPARE(ticks.first().label, QStringLiteral("0:02"));
        QCOMPARE(ticks.last().label, QStringLiteral("0:12"));

        // Ticks at 1.0 and 1.5 s share a label because the fraction is cut off, not rounded.
        const QList<TimelineTick> close = timelineTicks({400, 1, 400});
        QCOMPARE(close.at(0).label, QStringLiteral("0:01"));
        QCOMPARE(close.at(1).label, QStringLiteral("0:01"));

        const QList<TimelineTick> fromZero = timelineTicks({60, 0, 600});
        QCOMPARE(fromZero.first().x, 0.0);
        for (const TimelineTick &tick : timelineTicks({60, 0.5, 600}))
            QVERIFY(tick.time >= 0);
    }

    void waveform()
    {
        const TimelineBands bands;
        QVERIFY(waveformBars({}, {60, 0, 600}, 600, bands).isEmpty());

        // The peaks are bytes from 0 to 255 at 100 per second. They must be read as unsigned,
        // since char(255) is negative where char is signed.
        QByteArray peaks(300, '\0');
        peaks[2] = char(255);
        peaks[4] = char(51);
        const QList<QRectF> bars = waveformBars(peaks, {60, 0, 600}, 600, bands);
        // 300 peaks cover 3 s = 180 points: 90 bars, none after the last peak.
        QCOMPARE(bars.size(), 90);
        // Bars are 2 points apart, about 3.3 peaks each, and show the loudest peak in their span.
        // Bar 0 includes peak 2 and reaches the full 15 up and down; bar 1 includes peak 4 and is
        // 2 * 15 * 51 / 255 = 6 high. Bar 2 has only silence and keeps a height of 1.
        const double middle = 22 + 18;
        QCOMPARE(bars.at(0), QRectF(0, middle - 15, 1.2, 30));
        QCOMPARE(bars.at(1).height(), 2 * (15 * 51 / 255.0));
        QCOMPARE(bars.at(2).height(), 1.0);
    }

    void blocks()
    {
        const TimelineBands bands;
        // The first cue would be 0.6 points wide and is widened to 2, too narrow for text. The
        // third starts exactly on the right edge at 10 s and still counts; the fourth is outside.
        const QList<TranscriptSegment> cues{cue(0, 0.01), cue(1, 2, QStringLiteral("a")), cue(10, 12), cue(20, 30)};
        const QList<CueBlock> blocks = cueBlocks(CueList::fromList(cues), cues.at(1).id, {60, 0, 600}, 124, bands);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks.at(0).rect.width(), 2.0);
        QVERIFY(!blocks.at(0).showsText);
        QVERIFY(blocks.at(1).selected);
        QCOMPARE(blocks.at(1).rect.top(), 62.0);
        QCOMPARE(blocks.at(1).rect.height(), 124 - 62 - 8.0);
        QCOMPARE(blocks.at(2).index, 2);

        QList<TranscriptSegment> translated{cue(1, 3)};
        translated[0].translation = QStringLiteral("text");
        // One point of strip height decides: with 62 above and 8 below, the block is 34 high at
        // 104 and 35 at 105, where the translation appears.
        QVERIFY(!cueBlocks(CueList::fromList(translated), {}, {60, 0, 600}, 104, bands).at(0).showsTranslation);
        QVERIFY(cueBlocks(CueList::fromList(translated), {}, {60, 0, 600}, 105, bands).at(0).showsTranslation);
        QVERIFY(!cueBlocks(CueList::fromList(translated), QUuid::createUuid(), {60, 0, 600}, 105, bands).at(0).selected);

        // The view is 5 to 15 s; one cue ends and the other starts exactly on an edge, and both
        // are kept.
        const QList<TranscriptSegment> edges{cue(0, 5), cue(15, 20)};
        QCOMPARE(cueBlocks(CueList::fromList(edges), {}, {60, 5, 600}, 124, bands).size(), 2);

        // Each handle is 2 by 18, set 1.5 in from its side and centred vertically: 62 + 27 - 9 =
        // 80. On the right, 110 - 1.5 - 2 = 106.5.
        const auto [left, right] = cueHandles(QRectF(10, 62, 100, 54));
        QCOMPARE(left, QRectF(11.5, 80, 2, 18));
        QCOMPARE(right, QRectF(106.5, 80, 2, 18));
    }

    void blocksInViewWithOverlappingCues_data()
    {
        QTest::addColumn<double>("viewStart");
        QTest::addColumn<QList<qsizetype>>("expected");
        // A long cue from 0 to 100 s under short ones two seconds apart; the view is ten seconds wide.
        QTest::newRow("halfway through the long cue") << 40.5 << QList<qsizetype>{0, 21, 22, 23, 24, 25, 26};
        QTest::newRow("at the start") << 0.0 << QList<qsizetype>{0, 1, 2, 3, 4, 5};
        QTest::newRow("past the long cue") << 101.0 << QList<qsizetype>{51, 52, 53, 54, 55, 56};
        QTest::newRow("touching its end") << 100.0 << QList<qsizetype>{0, 51, 52, 53, 54, 55};
        QTest::newRow("after every cue") << 200.0 << QList<qsizetype>{};
    }

    // Only the cues in view are looked at, yet a long cue that started well before the view still shows.
    void blocksInViewWithOverlappingCues()
    {
        QFETCH(double, viewStart);
        QFETCH(QList<qsizetype>, expected);
        QList<TranscriptSegment> cues{cue(0, 100)};
        for (int i = 0; i < 60; ++i)
            cues.append(cue(i * 2 + 0.5, i * 2 + 1.5));
        const CueList list = CueList::fromList(cues);
        QCOMPARE(longestCueLength(list), 100.0);
        // A cue that starts earlier than the view's start minus the longest length cannot reach
        // into the view, so the search may begin there. Infinity removes that bound, and both must
        // show the same blocks. Too small a length would lose cue 0.
        for (const double longest : {longestCueLength(list), std::numeric_limits<double>::infinity()}) {
            QList<qsizetype> shown;
            for (const CueBlock &block : cueBlocks(list, {}, {60, viewStart, 600}, 124, TimelineBands(), longest))
                shown.append(block.index);
            QCOMPARE(shown, expected);
        }
    }

    void playhead()
    {
        // The playhead may stand slightly outside the view: -1.5 and 602 are kept, -3 is not.
        QCOMPARE(playheadX(-0.025, {60, 0, 600}, 600), std::optional(-1.5));
        QCOMPARE(playheadX(-0.05, {60, 0, 600}, 600), std::nullopt);
        QCOMPARE(playheadX(10.0 + 2.0 / 60, {60, 0, 600}, 600).has_value(), true);
    }

    void hitTests_data()
    {
        QTest::addColumn<bool>("bounded");
        QTest::newRow("every cue looked at") << false;
        QTest::newRow("only the cues near the pointer") << true;
    }

    void hitTests()
    {
        QFETCH(bool, bounded);
        const QList<TranscriptSegment> cues{cue(1, 2), cue(2, 3)};
        const CueList list = CueList::fromList(cues);
        TimelineScene scene{list, {}, {60, 0, 600}, {}, 10};
        // Giving the longest length narrows the search; the answers below must be the same in both
        // rows.
        if (bounded)
            scene.longestCue = longestCueLength(list);
        // At 120 the first cue's end and the second's start coincide. Without a selection the
        // first cue's end is taken; selecting the second cue hands the point to its start.
        QCOMPARE(hitTestCue(scene, 120)->kind, DragMode::Kind::end);
        QCOMPARE(hitTestCue(scene, 120)->id, cues.at(0).id);
        scene.selection = cues.at(1).id;
        QCOMPARE(hitTestCue(scene, 120)->kind, DragMode::Kind::start);
        QCOMPARE(hitTestCue(scene, 120)->id, cues.at(1).id);
        // An edge can be grabbed up to 6 points away: the start lies at 60, so 66 hits and 67 does
        // not.
        QCOMPARE(hitTestCue(scene, 66)->kind, DragMode::Kind::start);
        QVERIFY(!hitTestCue(scene, 67));
        // On a shared boundary the later cue is the one under the pointer.
        QCOMPARE(cueUnderX(scene, 120), std::optional<qsizetype>(1));
        QCOMPARE(cueUnderX(scene, 30), std::nullopt);
        QVERIFY(showsResizeCursor(scene, {60, 62}));
        QVERIFY(!showsResizeCursor(scene, {60, 61}));

        // A long cue under short ones, its start long before the view.
        const QList<TranscriptSegment> overlapping{cue(0, 100), cue(50, 52), cue(97, 98)};
        const CueList longList = CueList::fromList(overlapping);
        // The view covers 90 to 100 s. Point 60 is 91 s, where only the long cue lies; point 450
        // is 97.5 s, where the later, short cue wins over it. Point 483 is 3 points past the short
        // cue's end and grabs that edge, although it is also inside the long cue.
        TimelineScene late{longList, {}, {60, 90, 600}, {}, 120};
        if (bounded)
            late.longestCue = longestCueLength(longList);
        QCOMPARE(cueUnderX(late, 60), std::optional<qsizetype>(0));
        QCOMPARE(cueUnderX(late, 7.5 * 60), std::optional<qsizetype>(2));
        QCOMPARE(hitTestCue(late, 600)->id, overlapping.at(0).id);
        QCOMPARE(hitTestCue(late, 600)->kind, DragMode::Kind::end);
        QCOMPARE(hitTestCue(late, 8 * 60 + 3)->id, overlapping.at(2).id);
    }

    // Sequences of pointer events and the requests they make.
    void gestures_data()
    {
        QTest::addColumn<QList<QPointF>>("path");
        QTest::addColumn<bool>("selectSecond");
        QTest::addColumn<QStringList>("expected");
        // Cues: 1–2 s and 3–4 s at 60 points per second; the cue band begins at y 62.
        QTest::newRow("ruler press scrubs at once") << QList<QPointF>{{90, 10}, {150, 10}} << false
                                                    << QStringList{"seek 1.5", "seek 2.5", "end"};
        QTest::newRow("scrub is clamped to the media") << QList<QPointF>{{90, 10}, {-50, 10}, {2000, 10}} << false
                                                       << QStringList{"seek 1.5", "seek 0", "seek 10", "end"};
        // A press on a body makes no request until release. The seek then goes to the cue's start
        // at 1 s, not to the pressed 1.5 s.
        QTest::newRow("click on a body selects and seeks on release") << QList<QPointF>{{90, 80}} << false
                                                                      << QStringList{"end", "select 0", "seek 1"};
        QTest::newRow("3 points is still a click") << QList<QPointF>{{90, 80}, {93, 80}} << false
                                                   << QStringList{"end", "select 0", "seek 1"};
        // From 4 points on the press becomes a drag and selects first. The reported time is the
        // cue's new start: 1 + 4 / 60 = 1.0667, then 1 + 60 / 60 = 2.
        QTest::newRow("4 points moves the cue") << QList<QPointF>{{90, 80}, {94, 80}, {150, 80}} << false
                                                << QStringList{"select 0", "move 0 1.0667", "move 0 2", "end"};
        // Only horizontal distance turns a press into a drag.
        QTest::newRow("vertical drag is a click") << QList<QPointF>{{90, 80}, {90, 30}} << false
                                                  << QStringList{"end", "select 0", "seek 1"};
        // An edge takes the pointer's own time at once, 64 / 60 = 1.0667, so it jumps to the
        // pointer without keeping the offset.
        QTest::newRow("edge press sets the start without moving") << QList<QPointF>{{64, 80}} << false
                                                                   << QStringList{"select 0", "start 0 1.0667", "end"};
        QTest::newRow("edge drag sets the end") << QList<QPointF>{{121, 80}, {200, 80}} << false
                                                << QStringList{"select 0", "end 0 2.0167", "end 0 3.3333", "end"};
        QTest::newRow("empty cue band scrubs") << QList<QPointF>{{150, 80}} << false << QStringList{"seek 2.5", "end"};
        QTest::newRow("edge near the ruler scrubs") << QList<QPointF>{{60, 30}} << false << QStringList{"seek 1", "end"};
        // The first cue is stretched to 3 s for this row, so both edges lie at 180 and only the
        // selection decides.
        QTest::newRow("selected cue's edge wins") << QList<QPointF>{{180, 80}} << true
                                                  << QStringList{"select 1", "start 1 3", "end"};
    }

    void gestures()
    {
        QFETCH(QList<QPointF>, path);
        QFETCH(bool, selectSecond);
        QFETCH(QStringList, expected);
        QList<TranscriptSegment> cues{cue(1, 2), cue(3, 4)};
        // Put the second cue's start on the first cue's end region test: cues meeting at 3 s.
        cues[0].end = selectSecond ? 3 : 2;
        const CueList list = CueList::fromList(cues);
        TimelineScene scene{list, selectSecond ? std::optional(cues.at(1).id) : std::nullopt, {60, 0, 600}, {}, 10};
        // Turns a request into short text. Times are rounded to four decimals so that 64 / 60 can
        // be written as 1.0667 in the table.
        auto describe = [&](const TimelineRequest &r) {
            const QString index = r.id.isNull() ? QString() : QString::number(r.id == cues.at(0).id ? 0 : 1);
            const QString time = QString::number(std::round(r.time * 10000) / 10000);
            switch (r.kind) {
            case TimelineRequest::Kind::seek: return QStringLiteral("seek %1").arg(time);
            case TimelineRequest::Kind::select: return QStringLiteral("select %1").arg(index);
            case TimelineRequest::Kind::setStart: return QStringLiteral("start %1 %2").arg(index, time);
            case TimelineRequest::Kind::setEnd: return QStringLiteral("end %1 %2").arg(index, time);
            case TimelineRequest::Kind::move: return QStringLiteral("move %1 %2").arg(index, time);
            }
            return QString();
        };
        TimelineGesture gesture;
        QStringList seen;
        // The first pass gives the press point as both current and start position, which stands
        // for the press itself; later points keep that same start.
        for (const QPointF &point : path) {
            for (const TimelineRequest &r : gesture.changed(scene, point, path.first()))
                seen << describe(r);
        }
        // Separates the requests made while the button is down from those made on release.
        seen << "end";
        for (const TimelineRequest &r : gesture.ended(scene))
            seen << describe(r);
        QCOMPARE(seen, expected);
        QVERIFY(!gesture.mode());
    }

    void wheel()
    {
        const TimelineViewport view{60, 10, 600};
        // With the flag false the wheel does nothing.
        QVERIFY(std::holds_alternative<std::monostate>(wheelAction(view, false, {{0, 1}, false, false})));
        // A coarse step counts as 12 points, 12 / 60 = 0.2 s, while a fine delta is taken as
        // points directly. Positive deltas pan towards earlier times.
        const auto coarse = std::get<TimelinePan>(wheelAction(view, true, {{0, 1}, false, false}));
        QVERIFY(near(coarse.seconds, -0.2));
        const auto fine = std::get<TimelinePan>(wheelAction(view, true, {{0, 1}, true, false}));
        QVERIFY(near(fine.seconds, -1.0 / 60));
        // The larger of the two axes is used: 6 points sideways give 0.1 s, and the 2 vertical
        // ones are ignored.
        const auto sideways = std::get<TimelinePan>(wheelAction(view, true, {{-6, 2}, true, false}));
        QVERIFY(near(sideways.seconds, 0.1));
        // Zoom grows by 1 % per unit, compounded: 1.01 to the power of 10 is about 1.1046. The
        // anchor is the middle of the view, 10 + 300 / 60 = 15 s. A pinch is simply added to 1.
        const auto zoom = std::get<TimelineZoom>(wheelAction(view, true, {{0, 10}, true, true}));
        QVERIFY(std::abs(zoom.factor - 1.1046) < 1e-4);
        QCOMPARE(zoom.anchor, 15.0);
        const auto pinch = std::get<TimelineZoom>(pinchAction(view, true, 0.1));
        QVERIFY(near(pinch.factor, 1.1));
    }
};

QTEST_GUILESS_MAIN(TimelineRules)
#include "tst_TimelineRules.moc"
