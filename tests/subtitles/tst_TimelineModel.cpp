/*
 * Checks the arithmetic of a timeline view described by a scale in pixels per second, a start time
 * and a width in pixels. The data-driven slots set up a model, run one operation and compare the
 * resulting scale or start. Following the playhead also depends on a clock, which the tests pass
 * in as a lambda so that time stands still or moves by assignment. The last slot counts change
 * signals over a sequence of calls, so its steps build on one another.
 */
#include "subtitles/TimelineModel.h"
#include "subtitles/TimelineViewState.h"

#include <QSignalSpy>
#include <QTest>

using namespace qelo::subtitles;

class tst_TimelineModel : public QObject
{
    Q_OBJECT

private slots:
    void initialViewport()
    {
        TimelineModel model;
        QCOMPARE(model.scale(), 60.0);
        QCOMPARE(model.start(), 0.0);
        QCOMPARE(model.width(), 600.0);
        QVERIFY(!TimelineViewState{}.hovering);
        // 600 pixels at 60 pixels per second show 10 seconds.
        QCOMPARE(model.visibleSpan(), 10.0);
        model.setStart(20);
        // (21.5 − 20) × 60 = 90, and timeAt reverses it.
        QCOMPARE(model.xAt(21.5), 90.0);
        QCOMPARE(model.timeAt(90), 21.5);
    }

    void clamp_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("clamped");
        // The furthest start is the duration less 90 % of the 10-second span: 100 − 9 = 91. For 5
        // seconds of media that would be −4, so the start becomes 0.
        QTest::newRow("last 10 % may pass the end") << 95.0 << 100.0 << 91.0;
        QTest::newRow("never before zero") << -3.0 << 100.0 << 0.0;
        QTest::newRow("inside stays") << 50.0 << 100.0 << 50.0;
        QTest::newRow("media shorter than the view") << 4.0 << 5.0 << 0.0;
        QTest::newRow("no media") << 4.0 << 0.0 << 0.0;
    }

    void clamp()
    {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(double, clamped);
        TimelineModel model;
        model.setStart(start);
        model.clampStart(duration);
        QCOMPARE(model.start(), clamped);
    }

    void zoom_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("newScale");
        QTest::addColumn<double>("newStart");
        // Time 30 lies 10 × 60 = 600 pixels from the left edge. At scale 96 those pixels are 6.25
        // seconds, which gives 30 − 6.25 = 23.75.
        QTest::newRow("anchor keeps its x") << 60.0 << 20.0 << 1.6 << 96.0 << 23.75;
        // 300 × 1.6 would be 480. The start must follow from the scale after the limit, 400, or
        // the anchor would drift.
        QTest::newRow("held at 400") << 300.0 << 20.0 << 1.6 << 400.0 << 30 - 10 * 300.0 / 400;
        QTest::newRow("at 400 the start stays") << 400.0 << 20.0 << 1.6 << 400.0 << 20.0;
        QTest::newRow("held at 4") << 5.0 << 20.0 << 0.625 << 4.0 << 30 - 10 * 5.0 / 4;
    }

    void zoom()
    {
        QFETCH(double, scale);
        QFETCH(double, start);
        QFETCH(double, factor);
        QFETCH(double, newScale);
        QFETCH(double, newStart);
        TimelineModel model;
        model.setScale(scale);
        model.setStart(start);
        model.zoomTimeline(factor, 30, 1000);
        QCOMPARE(model.scale(), newScale);
        QCOMPARE(model.start(), newStart);
    }

    void follow_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("sinceManualScroll");
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("newStart");
        const double never = qInf();
        QTest::newRow("inside the view does nothing") << 0.0 << never << 9.1 << 0.0;
        QTest::newRow("at the 92 % line does nothing") << 0.0 << never << 9.2 << 0.0;
        // A scroll puts the playhead 10 % into the view, one second here: 9.3 − 1 = 8.3.
        QTest::newRow("past the 92 % line scrolls") << 0.0 << never << 9.3 << 8.3;
        QTest::newRow("left of the view scrolls back") << 20.0 << never << 3.0 << 2.0;
        QTest::newRow("near the start clamps to zero") << 20.0 << never << 0.5 << 0.0;
        QTest::newRow("a recent manual scroll holds") << 20.0 << 1.5 << 3.0 << 20.0;
        QTest::newRow("exactly 2 s still holds") << 20.0 << 2.0 << 3.0 << 20.0;
        QTest::newRow("an older manual scroll does not") << 20.0 << 2.5 << 3.0 << 2.0;
    }

    void follow()
    {
        QFETCH(double, start);
        QFETCH(double, sinceManualScroll);
        QFETCH(double, time);
        QFETCH(double, newStart);
        const double now = 500;
        TimelineModel model([&] { return now; });
        model.setStart(start);
        // An infinite age places the last manual scroll at minus infinity, so the 2-second hold
        // has long run out.
        model.setLastManualScroll(now - sinceManualScroll);
        model.followPlayhead(time, 100);
        QCOMPARE(model.start(), newStart);
    }

    void notifiesOnlyRealChanges()
    {
        double now = 0;
        TimelineModel model([&] { return now; });
        QSignalSpy start(&model, &TimelineModel::startChanged);
        QSignalSpy scale(&model, &TimelineModel::scaleChanged);
        model.clampStart(100);
        model.setStart(0);
        model.setScale(60);
        model.zoomTimeline(1.6, 0, 100); // anchored at the left edge: only the scale moves
        QCOMPARE(start.count(), 0);
        QCOMPARE(scale.count(), 1);

        model.noteManualScroll();
        now = 1;
        // One second after the manual scroll the view is still held, though 50 lies far outside
        // it.
        model.followPlayhead(50, 100);
        QCOMPARE(model.start(), 0.0);
        now = 3;
        // Three seconds after, the hold is over and the start moves once.
        model.followPlayhead(50, 100);
        QCOMPARE(start.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_TimelineModel)
#include "tst_TimelineModel.moc"
