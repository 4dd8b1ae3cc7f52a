/*
 * Checks the capsule's small animated controls at two levels: the pure functions that turn levels,
 * times and fractions into heights, colours and steps, and the painted widgets read back pixel by
 * pixel. The slots ending in _data supply rows to the slot of the same name. Drawing tests that
 * depend on time inject a ManualClock, so the picture does not depend on when it is taken. Reduced
 * motion is controlled through the environment variable QELO_REDUCE_MOTION, which the whole
 * process shares, so a test that turns it on sets it back to "0" at its end.
 */
#include "design/CapsuleVisuals.h"
#include "design/Indicators.h"

#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

using namespace qelo::design;

using Heights = std::array<int, 7>;
using Pads = std::array<double, 8>;
// The aliases above are needed here: the macro takes one argument, and the comma in
// std::array<int, 7> would split it in two. The declaration lets the arrays travel through the
// test table.
Q_DECLARE_METATYPE(Heights)
Q_DECLARE_METATYPE(Pads)

namespace {
// Stands for a broken audio level; the tables below expect it to count as silence.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
// Expected to count as silence too, not as the loudest level, although a plain clamp to 1 would
// make it full.
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

class tst_CapsuleVisuals : public QObject
{
    Q_OBJECT

private slots:
    // Starts with motion on, whatever the caller's environment says; the fade, glide and ticking
    // tests below would fail without it.
    void initTestCase() { qputenv("QELO_REDUCE_MOTION", "0"); }

    // Raw values are matched case by case, so "LED" gives no style. The order of the cases matters
    // as well: module has to stay the first one.
    void capsuleStyleRawValues()
    {
        QCOMPARE(qelo::app::fromRawValue<CapsuleStyle>(u"led"), std::optional(CapsuleStyle::led));
        QCOMPARE(qelo::app::fromRawValue<CapsuleStyle>(u"LED"), std::nullopt);
        QCOMPARE(qelo::app::allCases<CapsuleStyle>().first(), CapsuleStyle::module);
    }

    // The meter has seven columns, each the mean of two neighbouring levels from the last 14.
    // Shorter input is filled with zeros in front, so the newest level stays at the right.
    void columnHeights_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<Heights>("heights");
        QTest::newRow("empty") << QList<float>{} << Heights{0, 0, 0, 0, 0, 0, 0};
        // Eleven zeros go in front, so the last two pairs are (0, 0.4) and (0.2, 0.6). Their means
        // 0.2 and 0.4 give heights 1 and 2.
        QTest::newRow("three values padded in front") << QList<float>{0.4f, 0.2f, 0.6f} << Heights{0, 0, 0, 0, 0, 1, 2};
        // Equal pairs make the mean the level itself: 0.2, 0.4, 0.5 and 0.7 reach heights 1 to 4,
        // and louder input stays at 4.
        QTest::newRow("bands") << QList<float>{0, 0, 0.2f, 0.2f, 0.4f, 0.4f, 0.5f, 0.5f, 0.7f, 0.7f, 1, 1, 5, 5}
                               << Heights{0, 1, 2, 3, 4, 4, 4};
        QList<float> hundred(100, 0.0f);
        // Position 90 is the fifth of the last 14, so it falls in column 2. Its mean with the zero
        // beside it is 0.5, which gives height 3.
        hundred[90] = 1.0f; // inside the last 14 (86…99)
        hundred[10] = 1.0f; // outside
        QTest::newRow("only the last 14 of 100") << hundred << Heights{0, 0, 3, 0, 0, 0, 0};
        QTest::newRow("non-finite and negative count as 0") << QList<float>{notANumber, notANumber, inf, inf, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0}
                                                           << Heights{0, 0, 0, 0, 0, 0, 0};
    }

    void columnHeights()
    {
        QFETCH(QList<float>, levels);
        QFETCH(Heights, heights);
        QCOMPARE(LEDMeter::columnHeights(levels), heights);
    }

    // Pads show one level each, the last eight, scaled by 1.3 and capped at 1. Missing levels
    // become zeros in front.
    void padLevels_data()
    {
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<Pads>("pads");
        QTest::newRow("empty") << QList<float>{} << Pads{};
        // 0.5 becomes about 0.65, while 1.0 and 2.0 both end at the cap. The product is taken in
        // float and then widened, because the arrays are compared exactly and the double 0.65 is a
        // different number.
        QTest::newRow("padded and scaled") << QList<float>{0.5f, 1.0f, 2.0f}
                                           << Pads{0, 0, 0, 0, 0, double(0.5f * 1.3f), 1, 1};
        QList<float> hundred(100, 0.1f);
        hundred[99] = 0.2f;
        Pads expected;
        expected.fill(double(0.1f * 1.3f));
        expected[7] = double(0.2f * 1.3f);
        QTest::newRow("last 8 of 100") << hundred << expected;
        QTest::newRow("non-finite counts as 0") << QList<float>{notANumber, -inf, inf} << Pads{};
    }

    void padLevels()
    {
        QFETCH(QList<float>, levels);
        QFETCH(Pads, pads);
        QCOMPARE(StepPads::padLevels(levels), pads);
    }

    void cellColours()
    {
        QCOMPARE(cellColor(CellColor::lit), Theme::blue);
        QCOMPARE(cellColor(CellColor::accent), Theme::cyan);
        // rgba() compares 8 bits per channel; comparing the QColor objects would also look at the
        // finer channel values they store.
        QCOMPARE(cellColor(CellColor::unlit).rgba(), QColor(255, 255, 255, 28).rgba());
    }

    // Rows count from the top, so a column of height h lights rows 4 − h to 3, and its topmost lit
    // cell takes the accent colour. The last argument is the chase step, which the live and logo
    // checks leave at 0.
    void ledCells()
    {
        const Heights none{};
        // Full history: row 0 cyan, rows 1-3 blue.
        const Heights full{4, 4, 4, 4, 4, 4, 4};
        for (int c = 0; c < 7; ++c) {
            QCOMPARE(LEDMeter::cell(LEDMeter::Mode::live, full, 0, c, 0), CellColor::accent);
            for (int r = 1; r < 4; ++r)
                QCOMPARE(LEDMeter::cell(LEDMeter::Mode::live, full, r, c, 0), CellColor::lit);
        }
        // A column of height 1 lights only its bottom cell, in cyan.
        const Heights one{1, 0, 0, 0, 0, 0, 0};
        // Height 1 starts at row 4 − 1 = 3, so the bottom cell is also the top of its column and
        // gets the accent.
        QCOMPARE(LEDMeter::cell(LEDMeter::Mode::live, one, 3, 0, 0), CellColor::accent);
        QCOMPARE(LEDMeter::cell(LEDMeter::Mode::live, one, 2, 0, 0), CellColor::unlit);
        // The logo: 19 lit, only (3, 3) cyan.
        int lit = 0;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 7; ++c) {
                const CellColor cell = LEDMeter::cell(LEDMeter::Mode::logo, none, r, c, 0);
                lit += cell != CellColor::unlit;
                // Compares two booleans, so it fails both when (3, 3) lacks the accent and when
                // another cell has it.
                QCOMPARE(cell == CellColor::accent, r == 3 && c == 3);
            }
        }
        QCOMPARE(lit, 19);
        // Chase at step 0: column 0 cyan, column 6 blue (the trail wraps), the rest unlit.
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(LEDMeter::cell(LEDMeter::Mode::chase, none, r, 0, 0), CellColor::accent);
            // The trail is the column before the head: one before column 0 wraps round to column
            // 6.
            QCOMPARE(LEDMeter::cell(LEDMeter::Mode::chase, none, r, 6, 0), CellColor::lit);
            for (int c = 1; c < 6; ++c)
                QCOMPARE(LEDMeter::cell(LEDMeter::Mode::chase, none, r, c, 0), CellColor::unlit);
        }
    }

    // The step is the whole part of time × rate, wrapped to the number of positions.
    void clockSteps_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("positions");
        QTest::addColumn<int>("step");
        QTest::newRow("start") << 0.0 << 9.0 << 7 << 0;
        // The tiny addition keeps the product from being rounded to just under 1, which would
        // still be step 0.
        QTest::newRow("one ninth") << 1.0 / 9 + 1e-9 << 9.0 << 7 << 1;
        // 1.0 × 9 = 9 steps, and 9 modulo 7 leaves 2.
        QTest::newRow("wraps") << 1.0 << 9.0 << 7 << 2;
        // 2.3 × 4 = 9.2, so nine whole steps, and 9 modulo 8 leaves 1.
        QTest::newRow("pads at 4 per second") << 2.3 << 4.0 << 8 << 1;
        // 7.2e9 steps do not fit a 32-bit int, so the wrap has to happen before the conversion to
        // int; the result is 4.
        QTest::newRow("large times") << 8.0e8 << 9.0 << 7 << int(std::fmod(7.2e9, 7.0));
        QTest::newRow("not a number") << std::nan("") << 9.0 << 7 << 0;
    }

    void clockSteps()
    {
        QFETCH(double, time);
        QFETCH(double, rate);
        QFETCH(int, positions);
        QFETCH(int, step);
        QCOMPARE(clockStep(time, rate, positions), step);
    }

    // The playhead is optional: without one, no pad takes the accent. A height is optional too,
    // and a missing level means the full pad, unlike a level of 0.
    void padColours()
    {
        // Idle: pad 0 blue, the rest unlit, full height.
        QCOMPARE(StepPads::pad(StepPads::Mode::idle, false, std::nullopt, 0), CellColor::lit);
        QCOMPARE(StepPads::pad(StepPads::Mode::idle, false, std::nullopt, 1), CellColor::unlit);
        QCOMPARE(StepPads::padHeight(std::nullopt, 16), 16.0);
        // Live: blue pads with a cyan playhead; silent pads are 4 high.
        QCOMPARE(StepPads::pad(StepPads::Mode::live, true, 3, 3), CellColor::accent);
        QCOMPARE(StepPads::pad(StepPads::Mode::live, true, 3, 4), CellColor::lit);
        QCOMPARE(StepPads::padHeight(0.0, 16), 4.0);
        QCOMPARE(StepPads::padHeight(1.0, 16), 16.0);
        // Chase without a head (reduced motion): all unlit.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(StepPads::pad(StepPads::Mode::chase, false, std::nullopt, i), CellColor::unlit);
    }

    void meterSizes()
    {
        LEDMeter meter(4, 1.5);
        // Seven cells of 4 and six gaps of 1.5 make 37. Four rows and three gaps make 20.5, which
        // the hint rounds up so that the bottom row is not cut.
        QCOMPARE(meter.sizeHint(), QSize(37, 21)); // 37 × 20.5
        StepPads pads(6, 16);
        // Eight pads of 6 leave 21 of the 69 pixels for seven gaps, 3 each.
        QCOMPARE(pads.sizeHint(), QSize(69, 16));
        ModuleScreen empty;
        QCOMPARE(empty.minimumSizeHint().width() <= 14 || empty.sizeHint().width() == 14, true);
        // Read without a show or resize, so the screen has to fix its own height when it is built.
        QCOMPARE(empty.height(), 22);
    }

    // The chase is drawn from the injected clock: at 0.48 s the head is in column 4.
    void ledChaseFollowsClock()
    {
        LEDMeter meter(4, 1.5);
        meter.resize(meter.sizeHint());
        ManualClock clock(0.48);
        meter.timeline().setClock(&clock);
        meter.setMode(LEDMeter::Mode::chase);
        const QImage image = meter.grab().toImage();
        // Cells repeat every 4 + 1.5 = 5.5 pixels, and adding 2 lands in the middle of a cell.
        // Column 4 is read at x = 24, in the top row.
        const auto at = [&](int column) { return image.pixelColor(int(column * 5.5 + 2), 2).rgb(); };
        QCOMPARE(at(4), Theme::cyan.rgb());
        QCOMPARE(at(3), Theme::blue.rgb());
        qputenv("QELO_REDUCE_MOTION", "1");
        // Nothing is set on the meter in between: the next painting has to pick up the changed
        // motion setting by itself.
        const QImage still = meter.grab().toImage();
        // Under reduced motion the chase shows the logo: column 0 is fully lit.
        QCOMPARE(still.pixelColor(2, 2).rgb(), Theme::blue.rgb());
        qputenv("QELO_REDUCE_MOTION", "0");
    }

    // Between two level reports the LED cells fade (0.08 s) and the pads glide (0.1 s); under reduced motion
    // they change at once.
    void levelChangesFadeAndGlide()
    {
        for (const bool reduced : {false, true}) {
            qputenv("QELO_REDUCE_MOTION", reduced ? "1" : "0");
            QWidget window;
            auto *meter = new LEDMeter(4, 1.5, &window);
            auto *pads = new StepPads(6, 16, &window);
            meter->setGeometry(QRect(QPoint(0, 0), meter->sizeHint()));
            pads->setGeometry(QRect(QPoint(0, 30), pads->sizeHint()));
            // The playhead stands on the second pad.
            ManualClock clock(0.3);
            // At 4 steps a second, 0.3 s gives step 1. That keeps the accent off the first pad,
            // whose blue pixels are counted below.
            pads->timeline().setClock(&clock);
            meter->setMode(LEDMeter::Mode::live);
            pads->setMode(StepPads::Mode::live);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Lets changes started by setMode and show come to rest, so the values read next are a
            // steady starting point.
            QTest::qWait(200);
            // The bottom cell of the first column, and the lit height of the first pad.
            const auto bottomCell = [&] { return meter->grab().toImage().pixelColor(2, 18).rgb(); };
            // Counts blue pixels down the middle of the first pad, which is 6 wide; the count
            // equals the lit height.
            const auto padHeight = [&] {
                const QImage image = pads->grab().toImage();
                int lit = 0;
                for (int y = 0; y < image.height(); ++y)
                    lit += image.pixelColor(3, y).rgb() == Theme::blue.rgb();
                return lit;
            };
            const QRgb unlit = bottomCell();
            const int low = padHeight();
            QCOMPARE(low, 4);

            meter->setLevels(QList<float>(14, 1.0f));
            pads->setLevels(QList<float>(8, 1.0f));
            if (reduced) {
                QCOMPARE(bottomCell(), Theme::blue.rgb());
                QCOMPARE(padHeight(), 16);
                continue;
            }
            // Painted straight after setLevels, the controls must still show the old values; a
            // jump would fail here.
            QCOMPARE(bottomCell(), unlit);
            QCOMPARE(padHeight(), low);
            // Polls for up to a second instead of checking at the exact fade time, so a slow
            // machine does not fail the test.
            QTRY_COMPARE_WITH_TIMEOUT(bottomCell(), Theme::blue.rgb(), 1000);
            QTRY_COMPARE_WITH_TIMEOUT(padHeight(), 16, 1000);
        }
        qputenv("QELO_REDUCE_MOTION", "0");
    }

    // A timeline may tick only while its control is on screen and motion is allowed, so hidden or
    // still controls cause no repaints.
    void timelinesRunOnlyWhileVisible()
    {
        StepPads pads;
        pads.setMode(StepPads::Mode::chase);
        QVERIFY(!pads.timeline().isTicking());
        pads.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pads));
        QTRY_VERIFY(pads.timeline().isTicking());
        pads.hide();
        QTRY_VERIFY(!pads.timeline().isTicking());
        BusyDots dots;
        dots.show();
        QTRY_VERIFY(dots.timeline().isTicking());
        qputenv("QELO_REDUCE_MOTION", "1");
        // Changing the environment variable alone sends no signal, so the override is what reaches
        // a timeline that is already running.
        Motion::setOverride(true); // announces the change to running timelines
        QTRY_VERIFY(!dots.timeline().isTicking());
        Motion::setOverride(std::nullopt);
        qputenv("QELO_REDUCE_MOTION", "0");
    }

    // The ring has progress only while recording with motion on; busy has none even with motion
    // on.
    void moduleKey()
    {
        ModuleKey key(ModuleKey::State::recording);
        ManualClock clock(10);
        key.timeline().setClock(&clock);
        QVERIFY(key.ringProgress().has_value());
        qputenv("QELO_REDUCE_MOTION", "1");
        QVERIFY(!key.ringProgress().has_value());
        qputenv("QELO_REDUCE_MOTION", "0");
        key.setState(ModuleKey::State::busy);
        QVERIFY(!key.ringProgress().has_value());
        QImage busy(key.size(), QImage::Format_ARGB32_Premultiplied);
        busy.fill(Qt::transparent);
        // Draws without the window background on a transparent image, so the key's own alpha can
        // be read.
        key.render(&busy, {}, {}, QWidget::DrawChildren);
        // A translucent white key, not the blue one.
        const QColor base = busy.pixelColor(19, 10);
        QVERIFY(base.alpha() > 20 && base.alpha() < 40);
        key.setState(ModuleKey::State::idle);
        QCOMPARE(key.grab().toImage().pixelColor(19, 10).rgb(), Theme::blue.rgb());
    }

    // Fewer than two levels give no line. The line rests on the middle, y = 9, at both ends and
    // swings between them.
    void scopePoints()
    {
        QVERIFY(ScopeLine::points({}, 92, 18).isEmpty());
        QVERIFY(ScopeLine::points({0.5f}, 92, 18).isEmpty());
        const auto two = ScopeLine::points({1, 1}, 92, 18);
        QCOMPARE(two.size(), 2);
        QVERIFY(qAbs(two[0].y() - 9) < 1e-9 && qAbs(two[1].y() - 9) < 1e-9);
        const auto three = ScopeLine::points({1, 1, 1}, 100, 18);
        QCOMPARE(three[0], QPointF(0, 9));
        QCOMPARE(three[1], QPointF(50, 9 + 8)); // odd point below, full amplitude h/2 − 1
        QVERIFY(qAbs(three[2].y() - 9) < 1e-9);
        // Levels of 1/1.4 and more reach full amplitude.
        const auto strong = ScopeLine::points({0.75f, 0.75f, 0.75f}, 100, 18);
        // 0.75 × 1.4 = 1.05 is capped at 1, so the point lies 8 below the middle, at 17.
        QCOMPARE(strong[1].y(), 17.0);
        const auto fifty = ScopeLine::points(QList<float>(50, 0.3f), 92, 18);
        // Fifty levels are reduced to 24 points, still spread over the full width.
        QCOMPARE(fifty.size(), 24);
        QCOMPARE(fifty.last().x(), 92.0);
        const auto broken = ScopeLine::points({notANumber, inf, -3}, 100, 18);
        // Broken and negative levels count as silence and stay on the middle line, so no invalid
        // coordinate reaches the painter.
        for (const QPointF &p : broken)
            QCOMPARE(p.y(), 9.0);
        const QPainterPath path = ScopeLine::path(three);
        QCOMPARE(path.currentPosition(), three.last());
    }

    // The pulse repeats every 1.2 s: 12 s later is ten periods on, and 0.1 and 1.3 are one period
    // apart. At 1.0 s dot 0 is in the resting part of its period.
    void busyDotPulse()
    {
        // 0.48 s into a period.
        QVERIFY(qAbs(BusyDots::pulse(0.48, 0) - 0.6875) < 1e-9);
        QVERIFY(qAbs(BusyDots::pulse(0.48, 1) - 0.916667) < 1e-5);
        QVERIFY(qAbs(BusyDots::pulse(0.48, 2) - 0.5) < 1e-9);
        // Periodic, also for negative phases.
        QVERIFY(qAbs(BusyDots::pulse(0.48 + 12, 0) - 0.6875) < 1e-9);
        QVERIFY(qAbs(BusyDots::pulse(0.1, 2) - BusyDots::pulse(1.3, 2)) < 1e-9);
        QCOMPARE(BusyDots::pulse(1.0, 0), 0.0);
        QCOMPARE(BusyDots::pulse(std::nan(""), 0), 0.0);
    }

    // A short list keeps its colours in place and is filled up from the defaults at the same
    // positions, so three dots can be drawn even from an empty list.
    void busyDotColours()
    {
        const auto defaults = BusyDots::defaultColors();
        QCOMPARE(defaults.size(), 3);
        QCOMPARE(defaults[1], QColor(42, 154, 209));
        const auto few = BusyDots::usableColors({Qt::red});
        QCOMPARE(few[0], QColor(Qt::red));
        QCOMPARE(few[1], defaults[1]);
        QCOMPARE(few[2], defaults[2]);
        const auto none = BusyDots::usableColors({});
        QCOMPARE(none[0], defaults[0]);
        BusyDots dots(6, {});
        QVERIFY(!dots.grab().toImage().isNull());
        QCOMPARE(dots.accessibleName(), QStringLiteral("處理中"));
    }

    void progressClamps_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("shown");
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("half") << 0.5 << 0.5;
        QTest::newRow("above one") << 1.5 << 1.0;
        QTest::newRow("negative") << -0.2 << 0.0;
        // An ordinary minimum and maximum can let NaN through, so it needs its own row: it shows
        // as empty, while infinity shows as full.
        QTest::newRow("not a number") << std::nan("") << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
    }

    void progressClamps()
    {
        QFETCH(double, fraction);
        QFETCH(double, shown);
        QCOMPARE(clampedFraction(fraction), shown);
    }

    void progressRender()
    {
        // With reduced motion the bar goes to the new fraction at once, so width and pixels can be
        // read without waiting.
        qputenv("QELO_REDUCE_MOTION", "1");
        ProgressBar bar;
        bar.resize(200, 3);
        bar.setFraction(0.5);
        QCOMPARE(bar.filledWidth(), 100.0);
        const QImage image = bar.grab().toImage();
        // Half of 200 is filled. Its first quarter point is cyan and its third is blue, and x =
        // 150 lies on the bare track.
        QCOMPARE(image.pixelColor(25, 1).rgb(), Theme::cyan.rgb());
        QCOMPARE(image.pixelColor(75, 1).rgb(), Theme::blue.rgb());
        QCOMPARE(image.pixelColor(150, 1).rgb(), Theme::fillStrong.in(&bar).rgb());
        qputenv("QELO_REDUCE_MOTION", "0");
    }

    // The height is level × 16, but at least the bar's width of 2, so silence leaves a square.
    // There is no upper limit: 1.5 gives 24.
    void levelBarHeights_data()
    {
        QTest::addColumn<float>("level");
        QTest::addColumn<double>("height");
        QTest::newRow("half of 16") << 0.5f << 8.0;
        QTest::newRow("silent is a square dot") << 0.0f << 2.0;
        QTest::newRow("negative is a dot") << -1.0f << 2.0;
        QTest::newRow("not a number is a dot") << notANumber << 2.0;
        QTest::newRow("above 1 is not capped") << 1.5f << 24.0;
    }

    void levelBarHeights()
    {
        QFETCH(float, level);
        QFETCH(double, height);
        QCOMPARE(levelBarHeight(level, 2, 16), height);
    }
};

QTEST_MAIN(tst_CapsuleVisuals)
#include "tst_CapsuleVisuals.moc"
