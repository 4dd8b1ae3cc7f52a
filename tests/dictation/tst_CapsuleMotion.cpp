/*
 * Puts a shown capsule through phase, style, hover and press changes and checks the geometry,
 * opacity and pixels on the way. In the animated tests holdAt freezes single animations at chosen
 * fractions, so the checks don't depend on real time; with QELO_REDUCE_MOTION at "1" the end state
 * is expected straight after the change. Shown ties settings, controller, model and view together.
 * The checks compare capsuleRect, the layout being aimed at, with shownCapsuleRect, the rectangle
 * drawn at that moment.
 */
#include "CapsuleRig.h"
#include "Rendering.h"
#include "dictation/CapsuleView.h"
#include "design/Theme.h"

#include <QMouseEvent>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;
using Style = app::CapsuleStyle;

namespace {

// Holds an animation at a moment of its run.
void holdAt(MotionValue &value, double fraction)
{
    QVariantAnimation &animation = value.animation();
    // A running animation is paused first, or its timer would move it on between two checks.
    // Setting the time to the full duration also stops it, as Qt does when an animation reaches
    // its end, so a fraction of 1 leaves it not running.
    if (animation.state() == QAbstractAnimation::Running)
        animation.pause();
    animation.setCurrentTime(int(animation.duration() * fraction));
}

void sendMouse(QWidget *to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::NoButton)
{
    // Qt expects a move to name no button as its cause; what is held down goes into buttons. The
    // position is in the coordinates of the receiving widget, and sendEvent returns after the
    // event has been handled.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

enum class Change { phaseGrows, phaseShrinks, style };

// A shown capsule in a dictation rig.
struct Shown
{
    explicit Shown(Style style)
    {
        // The style is set before the view is shown, so the first layout on screen already has it.
        rig.settings.setCapsuleStyle(style);
        view.show();
    }
    CapsuleRig rig;
    // The members are built in this order and destroyed in reverse: the model refers to the rig's
    // controller and settings, the view to the model.
    CapsuleModel model{*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>()};
    CapsuleView view{model};
};

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_CapsuleMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        design::Theme::registerBundledFonts();
    }

    void init()
    {
        // Runs before each test function and each data row, so a "1" set by one test doesn't carry
        // over into the next.
        qputenv("QELO_REDUCE_MOTION", "0");
    }

    // Phase and style changes move the capsule's size with a spring from where it was to the new layout, fade
    // the new content in, and keep the window's shape around all the capsule covers meanwhile.
    void changesSpring_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("idle to recording: it grows") << Change::phaseGrows;
        QTest::newRow("recording to idle: it shrinks") << Change::phaseShrinks;
        QTest::newRow("a new style") << Change::style;
    }

    void changesSpring()
    {
        QFETCH(Change, change);
        Shown shown(Style::led);
        CapsuleView &view = shown.view;
        // To shrink, the capsule must first be recording and at rest; otherwise the size taken
        // below would be a moment of the growing spring.
        if (change == Change::phaseShrinks) {
            reach(shown.rig, Reach::recording);
            QTRY_VERIFY(!view.motion().running());
        }
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRectF before = view.shownCapsuleRect();
        // At rest the drawn rectangle and the layout agree, which makes this a valid starting
        // point for the spring.
        QCOMPARE(before, QRectF(view.capsuleRect()));

        switch (change) {
        case Change::phaseGrows:
            reach(shown.rig, Reach::recording);
            break;
        case Change::phaseShrinks:
            shown.rig.controller->cancel();
            break;
        case Change::style:
            shown.rig.settings.setCapsuleStyle(Style::module);
            break;
        }
        // The layout has its new size at once, while the drawn rectangle still has to travel
        // there. Were the two sizes equal, the checks on the way would prove nothing.
        const QRect target = view.capsuleRect();
        QVERIFY(target.size() != before.size().toSize());
        MotionValue &frame = view.motion().frame;
        QVERIFY(frame.running());

        // At the start: where it was, the new content not yet shown.
        holdAt(frame, 0);
        holdAt(view.motion().content, 0);
        QVERIFY(qAbs(view.shownCapsuleRect().width() - before.width()) < 0.5);
        QCOMPARE(view.motion().content.value(), 0.0);
        QVERIFY(view.shadowRegion().boundingRect().contains(view.shownCapsuleRect().toAlignedRect()));

        // On the way: between the two, drawn at that size.
        holdAt(frame, 0.15);
        const QRectF mid = view.shownCapsuleRect();
        // The width must lie strictly between both ends, whichever is larger, so the moment held
        // has to come before any overshoot of the spring.
        QVERIFY2(mid.width() > qMin(before.width(), double(target.width()))
                     && mid.width() < qMax(before.width(), double(target.width())),
                 qPrintable(QStringLiteral("%1 → %2: %3").arg(before.width()).arg(target.width()).arg(mid.width())));
        QVERIFY(view.shadowRegion().boundingRect().contains(mid.toAlignedRect()));
        const QImage drawn = render(view);
        // The middle row is where the rounded outline is widest, so pixels 2 inside either edge
        // belong to the capsule. With a left edge at 30.4 the pixel read is 31 + 2 = 33.
        const int y = qRound(mid.center().y());
        QVERIFY(qAlpha(drawn.pixel(qCeil(mid.left()) + 2, y)) > 200);
        QVERIFY(qAlpha(drawn.pixel(qFloor(mid.right()) - 2, y)) > 200);
        // Measured from the leftmost of the drawn and the final edge: when growing that is the
        // target's, when shrinking the drawn one's. 12 pixels further out nothing may be painted.
        QCOMPARE(qAlpha(drawn.pixel(qFloor(qMin(mid.left(), double(target.left()))) - 12, y)), 0);

        // At the end: the new layout, the content fully shown, the shape back around the capsule.
        holdAt(frame, 1);
        holdAt(view.motion().content, 1);
        QCOMPARE(view.shownCapsuleRect(), QRectF(target));
        QCOMPARE(view.motion().content.value(), 1.0);
        QVERIFY(!view.motion().running());
        // The point tested is the top left corner of the old and new rectangles together, widened
        // by 14 on both sides. A region still enlarged for the move would be in danger of covering
        // it.
        QVERIFY(!view.shadowRegion().contains(QRect(before.toAlignedRect().united(target)).adjusted(-14, 0, 14, 0)
                                                  .topLeft()));
    }

    // Under reduced motion every change takes effect at once.
    void reducedMotionJumps_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("phase") << "phase";
        QTest::newRow("style") << "style";
        QTest::newRow("hover") << "hover";
        QTest::newRow("press") << "press";
    }

    void reducedMotionJumps()
    {
        QFETCH(QString, change);
        qputenv("QELO_REDUCE_MOTION", "1");
        Shown shown(Style::dot);
        CapsuleView &view = shown.view;
        // From here on nothing waits: the checks directly follow the change, so an animation that
        // had merely been started would be caught.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        if (change == u"phase")
            reach(shown.rig, Reach::recording);
        else if (change == u"style")
            shown.rig.settings.setCapsuleStyle(Style::module);
        else if (change == u"hover")
            shown.model.setHovering(true);
        else
            sendMouse(&view, QEvent::MouseButtonPress, QRectF(view.capsuleRect()).center(), Qt::LeftButton);
        QVERIFY(!view.motion().running());
        // A press scales what is drawn and leaves the layout alone: a capsule 100 wide is drawn 96
        // wide. The other changes end at full size.
        const double scale = change == u"press" ? 0.96 : 1.0;
        QCOMPARE(view.shownCapsuleRect().size(), QSizeF(view.capsuleRect().size()) * scale);
        QCOMPARE(view.motion().content.value(), 1.0);
        QCOMPARE(view.motion().hover.value(), change == u"hover" ? 1.0 : 0.0);
        if (change == u"hover") {
            auto *hint = view.body()->findChild<CapsuleText *>(QStringLiteral("hint"));
            QVERIFY(hint);
            QCOMPARE(hint->opacity(), 1.0);
        }
    }

    // On hover the emphasis eases in; the hint slides in from the capsule's leading edge while fading in and
    // the keycap fades in.
    void hoverBringsInTheHint()
    {
        Shown shown(Style::dot);
        CapsuleView &view = shown.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        shown.model.setHovering(true);
        auto *hint = view.body()->findChild<CapsuleText *>(QStringLiteral("hint"));
        auto *keycap = view.body()->findChild<Keycap *>(QStringLiteral("keycap"));
        QVERIFY(hint && keycap);
        QVERIFY(view.motion().hint.running());
        QVERIFY(view.motion().hover.running());

        // The dot stays and slides from the middle of the square capsule to its place at the leading end.
        QWidget *dot = view.body()->findChild<QWidget *>(QStringLiteral("dot"));
        holdAt(view.motion().frame, 0);
        // The dot's geometry is relative to the body, so the body's own offset is added to compare
        // with the middle of the view. One pixel is allowed for the rounding of integer centres.
        QVERIFY(qAbs(view.body()->x() + dot->geometry().center().x() - view.width() / 2) <= 1);
        holdAt(view.motion().frame, 0.5);
        // Halfway it is still to the right of its final place at 14.
        QVERIFY(dot->x() > 14);
        holdAt(view.motion().frame, 1);
        QCOMPARE(dot->x(), 14);

        holdAt(view.motion().hint, 0);
        QCOMPARE(hint->opacity(), 0.0);
        QCOMPARE(keycap->opacity(), 0.0);
        // The hint starts at the leading edge and ends to the right of the dot, so its x grows
        // during the run while its opacity goes from 0 to 1.
        QCOMPARE(hint->x(), view.look().leading);
        holdAt(view.motion().hint, 0.3);
        QVERIFY(hint->opacity() > 0 && hint->opacity() < 1);
        QVERIFY(hint->x() > view.look().leading);
        holdAt(view.motion().hint, 1);
        QCOMPARE(hint->opacity(), 1.0);
        QCOMPARE(keycap->opacity(), 1.0);
        QVERIFY(hint->x() > view.body()->findChild<QWidget *>(QStringLiteral("dot"))->geometry().right());

        holdAt(view.motion().hover, 0.5);
        QVERIFY(view.motion().hover.value() > 0 && view.motion().hover.value() < 1);
        holdAt(view.motion().hover, 1);
        QCOMPARE(view.motion().hover.value(), 1.0);
    }

    // A press shrinks the capsule and what it shows about its centre: the stop square at the trailing end
    // moves towards the middle.
    void pressShrinksTheContent()
    {
        // Set before the rig is built, so that the press jumps to its final scale and the picture
        // taken right after it shows the end state.
        qputenv("QELO_REDUCE_MOTION", "1");
        Shown shown(Style::led);
        CapsuleView &view = shown.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        reach(shown.rig, Reach::recording);
        const QWidget *stop = view.body()->findChild<QWidget *>(QStringLiteral("stop"));
        QVERIFY(stop);
        const QPoint square = view.capsuleRect().topLeft() + stop->geometry().center();
        // Three pixels right of the square's centre is still grey at rest; once the square has
        // moved left, this point lies outside it.
        const QPoint squareEdge = square + QPoint(3, 0);
        QVERIFY(near(render(view).pixelColor(squareEdge), design::Theme::grey50));

        sendMouse(&view, QEvent::MouseButtonPress, QRectF(view.capsuleRect()).center(), Qt::LeftButton);
        QVERIFY(view.pressed());
        const QImage pressed = render(view);
        QVERIFY(!near(pressed.pixelColor(squareEdge), design::Theme::grey50, 20));
        // Scaling by 0.96 about the centre moves a point inwards by 4 % of its distance: a square
        // 100 to the right of the middle moves 4 to the left. The old edge point is then 7 from
        // the new centre.
        const double shift = (square.x() - QRectF(view.capsuleRect()).center().x()) * 0.04;
        QVERIFY(near(pressed.pixelColor(square - QPoint(qRound(shift), 0)), design::Theme::grey50));
    }

    // Hover and presses follow the rounded outline: the corners of the rectangle around it are outside.
    void pointerFollowsTheRoundedOutline()
    {
        Shown shown(Style::led);
        CapsuleView &view = shown.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QWidget *body = view.body();
        // This point is inside the widget but outside its rounded corner, so being within the
        // bounding rectangle is not enough to hover.
        sendMouse(body, QEvent::MouseMove, QPointF(1, 1));
        QVERIFY(!shown.model.hovering());
        sendMouse(body, QEvent::MouseMove, QRectF(body->rect()).center());
        QVERIFY(shown.model.hovering());
        sendMouse(body, QEvent::MouseMove, QPointF(body->width() - 1.5, body->height() - 1.5));
        QVERIFY(!shown.model.hovering());
        sendMouse(body, QEvent::MouseMove, QRectF(body->rect()).center());
        QVERIFY(shown.model.hovering());
        // No move is sent on leaving, so the Leave event itself has to end the hover.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(body, &leave);
        QVERIFY(!shown.model.hovering());

        // This press goes to the view rather than the body, so the capsule's offset within the
        // view is added to reach the same kind of corner.
        sendMouse(&view, QEvent::MouseButtonPress, QPointF(view.capsuleRect().topLeft()) + QPointF(1, 1),
                  Qt::LeftButton);
        QVERIFY(!view.pressed());
    }
};

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(tst_CapsuleMotion)
#include "tst_CapsuleMotion.moc"
