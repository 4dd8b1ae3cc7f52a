/*
 * Checks the rules that decide whether the capsule is shown and where its panel goes, using plain
 * rectangles in place of real screens. CapsulePlacement takes a list of screens and the index of
 * the main one; origin turns a saved position or the pointer into the panel's top left corner,
 * clampedOrigin keeps a wanted corner within the available area, and positionFor turns a centre
 * into a position that can be stored. The tables give centres, which centreOf and capsulePanelHalf
 * convert to and from corners.
 */
#include "dictation/CapsulePlacement.h"

#include <QTest>

using namespace qelo;
using namespace qelo::dictation;

namespace {

// A 1920 × 1080 screen with a 40-high panel at the bottom, and a second one to its right.
const CapsuleScreen left{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
// Its available area starts 30 below the top of the screen, so a calculation that forgets the
// area's own offset gives a wrong y here, while on the left screen it would pass.
const CapsuleScreen right{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994)};

QPoint centreOf(QPoint origin)
{
    return origin + capsulePanelHalf;
}

} // namespace

// Lets QTest keep whole screens in the data table of the clamping test.
Q_DECLARE_METATYPE(qelo::dictation::CapsuleScreen)

class tst_CapsulePlacement : public QObject
{
    Q_OBJECT

private slots:
    void visibility_data()
    {
        QTest::addColumn<bool>("alwaysVisible");
        QTest::addColumn<bool>("showIndicator");
        QTest::addColumn<bool>("idle");
        QTest::addColumn<bool>("shown");
        // Always visible decides alone, even while idle. Without it the capsule appears when the
        // indicator is on and a dictation is under way.
        QTest::newRow("always visible, idle") << true << false << true << true;
        QTest::newRow("always visible, dictating") << true << false << false << true;
        QTest::newRow("indicator, idle") << false << true << true << false;
        QTest::newRow("indicator, dictating") << false << true << false << true;
        QTest::newRow("never, dictating") << false << false << false << false;
        QTest::newRow("never, idle") << false << false << true << false;
    }
    void visibility()
    {
        QFETCH(bool, alwaysVisible);
        QFETCH(bool, showIndicator);
        QFETCH(bool, idle);
        QFETCH(bool, shown);
        QCOMPARE(shouldShowCapsule(alwaysVisible, showIndicator, idle), shown);
    }

    void screenNumbersAreStableAndDistinct()
    {
        // A saved position names its screen by this number, so it must come out the same in a
        // later run and differ between the screens, or the spot would be restored on the wrong
        // one.
        QCOMPARE(screenNumber(QStringLiteral("DP-1")), screenNumber(QStringLiteral("DP-1")));
        QVERIFY(screenNumber(QStringLiteral("DP-1")) != screenNumber(QStringLiteral("HDMI-1")));
        QVERIFY(screenNumber(QStringLiteral("DP-1")) != 0);
        // The same in every process: a fixed function of the name, not a seeded hash.
        QCOMPARE(screenNumber(QStringLiteral("DP-1")), 0x1dbad777u);
        QCOMPARE(screenNumber(QString()), 0u);
    }

    void defaultSpotIsOnTheScreenUnderThePointer_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPoint>("centre");
        // The default centre is in the middle of the available width and 44 above the available
        // bottom: 1920 / 2 = 960 and 1040 - 44 = 996.
        QTest::newRow("left screen") << QPoint(100, 100) << QPoint(960, 1040 - 44);
        QTest::newRow("right screen") << QPoint(2500, 500) << QPoint(1920 + 640, 30 + 994 - 44);
        // The main screen is the one at index 1, the right one: 1920 + 640 = 2560 and 30 + 994 -
        // 44 = 980.
        QTest::newRow("pointer off every screen: the main one") << QPoint(-500, -500) << QPoint(2560, 980);
    }
    void defaultSpotIsOnTheScreenUnderThePointer()
    {
        QFETCH(QPoint, pointer);
        QFETCH(QPoint, centre);
        const CapsulePlacement placement({left, right}, 1);
        QCOMPARE(centreOf(*placement.origin(std::nullopt, pointer)), centre);
    }

    void noScreenLeavesThePanelWhereItIs()
    {
        // With no screens there is no main one either, hence -1. Nothing can be computed then: a
        // wanted corner passes through unclamped, and the other two give no value.
        const CapsulePlacement placement({}, -1);
        QCOMPARE(placement.origin(std::nullopt, QPoint(5, 5)), std::nullopt);
        QCOMPARE(placement.clampedOrigin(QPoint(-900, 7)), QPoint(-900, 7));
        QCOMPARE(placement.positionFor(QPoint(5, 5)), std::nullopt);
    }

    void clamping_data()
    {
        QTest::addColumn<CapsuleScreen>("screen");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("centre");
        // The centre stays at least 40 from the left and right and 20 from the top and bottom of
        // the available area. At the bottom right that gives 1920 - 40 = 1880 and 1040 - 20 =
        // 1020.
        QTest::newRow("top left corner") << left << QPoint(2, 3) << QPoint(40, 20);
        QTest::newRow("bottom right corner") << left << QPoint(1919, 1079) << QPoint(1880, 1020);
        QTest::newRow("inside: unchanged") << left << QPoint(700, 500) << QPoint(700, 500);
        QTest::newRow("available area offset from the frame") << right << QPoint(1925, 31) << QPoint(1960, 50);
        // Here the bounds cross: x should be at least 40 but at most 60 - 40 = 20, y at least 20
        // but at most 30 - 20 = 10. The upper bounds are decisive, giving (20, 10) from either
        // side.
        const CapsuleScreen narrow{QStringLiteral("tiny"), QRect(0, 0, 60, 30), QRect(0, 0, 60, 30)};
        QTest::newRow("narrower than both margins: the far bound wins") << narrow << QPoint(5, 5) << QPoint(20, 10);
        QTest::newRow("narrow, from the other side") << narrow << QPoint(59, 29) << QPoint(20, 10);
    }
    void clamping()
    {
        QFETCH(CapsuleScreen, screen);
        QFETCH(QPoint, wanted);
        QFETCH(QPoint, centre);
        const CapsulePlacement placement({screen}, 0);
        QCOMPARE(centreOf(placement.clampedOrigin(wanted - capsulePanelHalf)), centre);
    }

    void savedPositionRoundTrip_data()
    {
        QTest::addColumn<QPoint>("centre");
        QTest::newRow("middle of the left screen") << QPoint(960, 520);
        // This centre lies exactly on the clamping bounds, 1920 + 40 and 1024 - 20, so restoring
        // it must not push it further in.
        QTest::newRow("near a corner of the right screen") << QPoint(1960, 1004);
        // Neither coordinate gives a round fraction, 857 / 1280 and 691 / 994, yet the way back
        // must land on the same pixel.
        QTest::newRow("right screen, odd spot") << QPoint(2777, 333);
    }
    void savedPositionRoundTrip()
    {
        QFETCH(QPoint, centre);
        const CapsulePlacement placement({left, right}, 0);
        const auto saved = placement.positionFor(centre);
        QVERIFY(saved);
        // Through the settings' JSON form and back.
        const auto stored = app::floatingPositionFromJson(*app::toJson(*saved));
        QCOMPARE(stored, saved);
        // The pointer is on the left screen, so a position that was ignored would show up as the
        // default spot there.
        QCOMPARE(centreOf(*placement.origin(stored, QPoint(0, 0))), centre);
    }

    void savedPositionIsAFractionFromTheBottom()
    {
        const CapsulePlacement placement({left}, 0);
        // Fractions are of the available area, with y counted upwards from its bottom: 480 / 1920
        // = 0.25 and 260 / 1040 = 0.25.
        const auto saved = placement.positionFor(QPoint(480, 1040 - 260));
        QCOMPARE(saved->screenID, screenNumber(QStringLiteral("DP-1")));
        QCOMPARE(saved->x, 0.25);
        QCOMPARE(saved->y, 0.25);
        // Off every screen: nothing to save.
        QCOMPARE(placement.positionFor(QPoint(-10, 5000)), std::nullopt);
    }

    void disconnectedScreenFallsBackToTheDefaultSpot()
    {
        // The position names a screen absent from the first list. It is then treated as if nothing
        // were saved, and the pointer's screen gives the default spot.
        const app::FloatingPosition onRight{screenNumber(QStringLiteral("HDMI-1")), 0.5, 0.5};
        const CapsulePlacement withoutIt({left}, 0);
        QCOMPARE(centreOf(*withoutIt.origin(onRight, QPoint(10, 10))), QPoint(960, 996));
        // Reconnected, the saved spot comes back.
        const CapsulePlacement withIt({left, right}, 0);
        QCOMPARE(centreOf(*withIt.origin(onRight, QPoint(10, 10))), QPoint(1920 + 640, 30 + 497));
    }

    void savedSpotOnAShrunkScreenIsClamped()
    {
        // Unclamped this would be near (1918, 1039), too close to the corner for the panel.
        // Restoring therefore applies the same margins as dragging to a wanted spot.
        const app::FloatingPosition nearEdge{screenNumber(QStringLiteral("DP-1")), 0.999, 0.001};
        const CapsulePlacement placement({left}, 0);
        QCOMPARE(centreOf(*placement.origin(nearEdge, QPoint())), QPoint(1880, 1020));
    }
};


// Only rectangles and numbers are involved, so a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(tst_CapsulePlacement)
#include "tst_CapsulePlacement.moc"
