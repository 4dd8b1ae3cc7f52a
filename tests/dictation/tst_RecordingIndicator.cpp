/*
 * Runs a RecordingIndicator against a real controller and settings but a fake desktop, and checks
 * when its panel is visible, how it fades and where it sits. Phase and settings changes are
 * settled later from the event loop, so tests that cause them wait with QTRY macros or signal
 * spies, while drags, direct calls and screen changes are checked at once. Positions are compared
 * by the panel's centre and saved as fractions of a screen's available area, with y measured from
 * the bottom.
 */
#include "CapsuleRig.h"
#include "dictation/CapsuleView.h"

#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;
using DragPhase = CapsuleModel::DragPhase;

namespace {

// A controller over a fake desktop of one 1920 × 1080 screen; `blends` picks fades over instant changes.
struct IndicatorRig : CapsuleRig
{
    explicit IndicatorRig(bool alwaysVisible, bool showIndicator = true, bool blends = false)
    {
        // Both settings have to be in place before the indicator is built, since it decides in its
        // constructor whether to show at launch.
        settings.setFloatingAlwaysVisible(alwaysVisible);
        settings.setShowIndicator(showIndicator);
        auto owned = std::make_unique<FakeDesktop>();
        // The plain pointer is taken before ownership moves to the indicator. It lets a test
        // change the desktop later and stays valid as long as the indicator lives.
        desktop = owned.get();
        desktop->blends = blends;
        indicator = std::make_unique<RecordingIndicator>(*controller, settings, std::move(owned),
                                                         std::make_unique<platform::FakePermissionProbe>());
    }

    // There is no panel until the capsule is first shown, so the null check is needed. This is the
    // widget's real visibility, which during a fade-out differs from the indicator's isShowing().
    bool showing() const { return indicator->panel() && indicator->panel()->isVisible(); }
    QPoint centre() const { return indicator->panel()->pos() + capsulePanelHalf; }

    FakeDesktop *desktop = nullptr;
    // Destroyed before the base class, whose controller and settings it refers to.
    std::unique_ptr<RecordingIndicator> indicator;
};

} // namespace

class tst_RecordingIndicator : public QObject
{
    Q_OBJECT

private slots:
    // Leaves motion on, so that a rig with `blends` set really fades.
    void initTestCase() { qputenv("QELO_REDUCE_MOTION", "0"); }

    void alwaysVisibleShowsFromLaunch()
    {
        IndicatorRig rig(true);
        // No event loop has run yet: the constructor itself shows the panel.
        QVERIFY(rig.showing());
        const QWidget *panel = rig.indicator->panel();
        QCOMPARE(panel->size(), QSize(440, 110));
        // These flags and the attribute below keep the capsule above other windows without taking
        // the keyboard focus from the one in use.
        QVERIFY(panel->windowFlags().testFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                               | Qt::WindowDoesNotAcceptFocus));
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        // First launch: centred on the screen under the pointer, 44 above the bottom of its available area.
        QCOMPARE(rig.centre(), QPoint(960, 1040 - 44));
    }

    // Whether anything blends is read each time the capsule is to show, not once: a compositor that starts
    // after the program gives a translucent panel at the next change of phase, and one that stops an opaque one.
    void theCompositorIsReadWhenItMatters()
    {
        IndicatorRig rig(true, true, false);
        QVERIFY(rig.showing());
        QVERIFY(!rig.indicator->view()->translucent());
        // Nothing announces this change. The panel stays opaque until the next phase makes the
        // indicator ask again.
        rig.desktop->blends = true;
        reach(rig, Reach::recording);
        QTRY_VERIFY(rig.indicator->view()->translucent());
        QTRY_VERIFY(rig.showing());
        QVERIFY(rig.indicator->panel()->testAttribute(Qt::WA_TranslucentBackground));
        rig.desktop->blends = false;
        rig.controller->cancel();
        QTRY_VERIFY(!rig.indicator->view()->translucent());
        QTRY_VERIFY(rig.showing());
        QVERIFY(!rig.indicator->panel()->testAttribute(Qt::WA_TranslucentBackground));
    }

    void visibilityFollowsThePhase_data()
    {
        QTest::addColumn<bool>("showIndicator");
        QTest::newRow("indicator on: shown while dictating") << true;
        QTest::newRow("indicator off: never") << false;
    }
    void visibilityFollowsThePhase()
    {
        QFETCH(bool, showIndicator);
        IndicatorRig rig(false, showIndicator);
        // With the capsule neither always visible nor dictating, no panel is even created.
        QVERIFY(!rig.indicator->panel());
        reach(rig, Reach::recording);
        QTRY_COMPARE(rig.showing(), showIndicator);
        rig.controller->cancel();
        QTRY_VERIFY(!rig.showing());
    }

    void aBurstOfChangesIsSettledOnce()
    {
        IndicatorRig rig(false, true);
        QSignalSpy shown(rig.indicator.get(), &RecordingIndicator::shown);
        // Recording and cancelled before the capsule looked: it stays away.
        rig.controller->startRecording();
        rig.controller->cancel();
        rig.settings.setFloatingAlwaysVisible(true);
        rig.settings.setFloatingAlwaysVisible(false);
        // Gives the queued update its chance to run. By then the controller is idle and the
        // setting is off again, so the four changes add up to nothing: no panel and no `shown`
        // signal.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(!rig.indicator->panel());
        QCOMPARE(shown.count(), 0);
    }

    void fadesInAndOut()
    {
        IndicatorRig rig(false, true, true);
        QSignalSpy shown(rig.indicator.get(), &RecordingIndicator::shown);
        QSignalSpy hidden(rig.indicator.get(), &RecordingIndicator::hidden);
        reach(rig, Reach::recording);
        // `shown` comes at the end of the fade-in, so the opacity is already 1.0 here. In the same
        // way `hidden` comes only when the panel has gone.
        QVERIFY(shown.wait());
        QCOMPARE(rig.indicator->opacity(), 1.0);
        rig.controller->cancel();
        QVERIFY(hidden.wait());
        QVERIFY(!rig.showing());
    }

    void aShowDuringTheFadeOutKeepsThePanel()
    {
        IndicatorRig rig(false, true, true);
        QSignalSpy shown(rig.indicator.get(), &RecordingIndicator::shown);
        QSignalSpy hidden(rig.indicator.get(), &RecordingIndicator::hidden);
        reach(rig, Reach::recording);
        QVERIFY(shown.wait());
        // The fade-out has begun when a show is asked for: the panel comes back instead of going.
        rig.indicator->hidePanel();
        // isShowing() gives the intention and is false as soon as hiding begins, while the panel
        // itself stays visible until the fade is over.
        QVERIFY(!rig.indicator->isShowing());
        QVERIFY(rig.showing());
        rig.indicator->showPanel();
        QVERIFY(rig.indicator->isShowing());
        // The interrupted fade-out counts as a new show, so `shown` comes a second time, but
        // `hidden` must never come.
        QTRY_COMPARE(shown.count(), 2);
        QCOMPARE(hidden.count(), 0);
        QVERIFY(rig.showing());
        QCOMPARE(rig.indicator->opacity(), 1.0);
    }

    void aSecondShowChangesNothing()
    {
        IndicatorRig rig(true);
        // The panel is moved away from its computed spot, so a second show that placed it again
        // would be noticed.
        rig.indicator->panel()->move(100, 100);
        rig.indicator->showPanel();
        QCOMPARE(rig.indicator->panel()->pos(), QPoint(100, 100));
    }

    void hidingWhileDictatingWaitsForIdle()
    {
        IndicatorRig rig(true, true);
        reach(rig, Reach::recording);
        // The menu item only switches the setting off. The capsule stays because dictation is
        // running and the indicator setting is on, and goes once the controller is idle.
        rig.indicator->model().trigger(CapsuleModel::MenuItem::hide);
        QVERIFY(!rig.settings.floatingAlwaysVisible());
        QCoreApplication::processEvents();
        QVERIFY(rig.showing());
        rig.controller->cancel();
        QTRY_VERIFY(!rig.showing());
    }

    void dragFollowsThePointerAndSavesTheSpot()
    {
        IndicatorRig rig(true);
        const QPoint start = rig.indicator->panel()->pos();
        rig.desktop->pointerAt = QPoint(960, 1000);
        rig.indicator->handleDrag(DragPhase::began);
        // The pointer moves by (-400, -300), and the centre goes with it from (960, 996) to (560,
        // 696). What counts is the distance from where the drag began, so the capsule does not
        // jump to the pointer.
        rig.desktop->pointerAt = QPoint(560, 700);
        rig.indicator->handleDrag(DragPhase::moved);
        QCOMPARE(rig.indicator->panel()->pos(), start + QPoint(-400, -300));
        // Moving saves nothing; the spot is written once, when the drag ends.
        QCOMPARE(rig.settings.floatingPosition(), std::nullopt);
        rig.indicator->handleDrag(DragPhase::ended);
        const auto saved = rig.settings.floatingPosition();
        QVERIFY(saved);
        QCOMPARE(saved->screenID, screenNumber(QStringLiteral("DP-1")));
        QCOMPARE(saved->x, 560.0 / 1920);
        // The available area is 1040 high and y counts from its bottom: (1040 - 696) / 1040 is 344
        // / 1040.
        QCOMPARE(saved->y, (1040.0 - 696) / 1040);
    }

    void dragIntoACornerIsClamped()
    {
        IndicatorRig rig(true);
        rig.desktop->pointerAt = QPoint(960, 1000);
        rig.indicator->handleDrag(DragPhase::began);
        // Unclamped, the move of (-1460, 500) would put the centre at (-500, 1496). It is held 40
        // from the left edge and 20 above the bottom of the available area, at (40, 1020), and
        // that clamped spot is the one saved.
        rig.desktop->pointerAt = QPoint(-500, 1500);
        rig.indicator->handleDrag(DragPhase::moved);
        rig.indicator->handleDrag(DragPhase::ended);
        QCOMPARE(rig.centre(), QPoint(40, 1040 - 20));
        QCOMPARE(rig.settings.floatingPosition()->x, 40.0 / 1920);
        QCOMPARE(rig.settings.floatingPosition()->y, 20.0 / 1040);
    }

    void screensChangingMoveThePanel()
    {
        IndicatorRig rig(true);
        // This screen starts at x = 1920, so the saved fractions 0.5 and 0.5 mean 1920 + 640 =
        // 2560 across and 512 down.
        const CapsuleScreen second{QStringLiteral("HDMI-1"), QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
        rig.settings.setFloatingPosition(app::FloatingPosition{screenNumber(second.name), 0.5, 0.5});
        // Not attached: the default spot, and the saved value stays.
        rig.indicator->positionPanel();
        QCOMPARE(rig.centre(), QPoint(960, 996));
        // The list has to grow before the signal, because the indicator looks the screens up while
        // handling it.
        rig.desktop->screenList.append(second);
        emit rig.desktop->screensChanged();
        QCOMPARE(rig.centre(), QPoint(2560, 512));
        QVERIFY(rig.settings.floatingPosition());
    }
};

QTEST_MAIN(tst_RecordingIndicator)
#include "tst_RecordingIndicator.moc"
