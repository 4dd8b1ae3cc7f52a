/*
 * Checks the design system's buttons, toggles, fields, choice controls and layout pieces. Colour
 * rules are tested as tables against pure functions that take a state and an appearance, then
 * sampled again in rendered widgets to show that painting uses the same rules. Tests that need
 * focus, layout or visibility show a host window and wait for it to be exposed first. The process
 * runs in light colours with reduced motion, both set through environment variables, and the tests
 * that change one of them put it back at the end.
 */
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/FocusHalo.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/Painting.h"
#include "design/QelButton.h"
#include "design/Toggles.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qelo::design;

// These types are columns of the test tables, which store their values in QVariant; the
// declarations make them known to Qt's type system.
Q_DECLARE_METATYPE(qelo::design::ButtonKind)
Q_DECLARE_METATYPE(qelo::design::QelSize)
Q_DECLARE_METATYPE(qelo::design::ButtonState)
Q_DECLARE_METATYPE(qelo::design::FieldKind)
Q_DECLARE_METATYPE(qelo::design::FieldState)
Q_DECLARE_METATYPE(std::optional<QColor>)

namespace {
// Expected colours are resolved for the same appearance that initTestCase forces on the widgets;
// the two have to stay in step.
constexpr Appearance light = Appearance::light;

// The widget and its children on a transparent image (no window background).
QImage render(QWidget &widget)
{
    // A widget that was never shown may not have its final style, font and palette yet; this
    // applies them before painting.
    widget.ensurePolished();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Leaving out the window background keeps unpainted pixels at alpha 0, which the checks for
    // "no fill" and "no border" depend on.
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

QColor pixel(const QImage &image, QPoint at)
{
    // Takes widget coordinates and converts them to image pixels. Images from render() have a
    // ratio of 1, so there the point stays as it is.
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor((QPointF(at) * ratio).toPoint());
}

// The fields are enabled, hovered, pressed and focused, in that order. rest() relies on the
// defaults of ButtonState being an enabled button with nothing else set. pressed() sets hovered
// too, as the pointer is over a button while it is pressed, so the tables can show which of the
// two wins.
ButtonState rest() { return {}; }
ButtonState hovered() { return {true, true, false, false}; }
ButtonState pressed() { return {true, true, true, false}; }
ButtonState focused() { return {true, false, false, true}; }
ButtonState disabled() { return {false, false, false, false}; }
} // namespace

// Each private slot is one test, and a slot ending in _data feeds rows to its partner. Widgets
// built on the stack own their children, so a host takes its controls with it at the end of a
// test.
class tst_Controls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Reduced motion makes state changes show in the very next rendering. The tests of
        // movement itself turn it off for their own duration.
        qputenv("QELO_REDUCE_MOTION", "1");
        qputenv("QELO_COLOR_SCHEME", "light");
        // Done before any control is built, because the size checks measure text and would
        // otherwise measure another font.
        Theme::registerBundledFonts();
    }

    // One row per size, with the height, font size and icon size that buttons of that size share.
    void buttonSizes_data()
    {
        QTest::addColumn<QelSize>("size");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("icon");
        QTest::newRow("sm") << QelSize::sm << 32 << 13 << 16;
        QTest::newRow("md") << QelSize::md << 36 << 15 << 16;
        QTest::newRow("lg") << QelSize::lg << 44 << 16 << 20;
    }

    void buttonSizes()
    {
        QFETCH(QelSize, size);
        QFETCH(int, height);
        QFETCH(int, fontSize);
        QFETCH(int, icon);
        QCOMPARE(metrics(size).fontSize, fontSize);
        QCOMPARE(metrics(size).iconSize, icon);
        // A press makes the button one pixel lower whatever its size: 35/36 for md, 43/44 for lg.
        // A fixed factor would shrink large buttons more.
        QCOMPARE(metrics(size).pressedScale(), double(height - 1) / height);
        IconButton square(Icon::trash, QStringLiteral("刪除"), ButtonKind::quiet, size);
        QCOMPARE(square.sizeHint(), QSize(height, height));
        QelButton shortLabel(QStringLiteral("OK"), ButtonKind::secondary, size);
        QCOMPARE(shortLabel.sizeHint().height(), height);
        // A short label such as "OK" must not make the button narrower than it is high.
        QVERIFY(shortLabel.sizeHint().width() >= height);
        // A long label widens the button; it is never cut.
        QelButton longLabel(QStringLiteral("這是一個很長很長的按鈕標籤 with a long label"), ButtonKind::secondary, size);
        // Measured with the same face and size the button is expected to use, and rounded up,
        // since a fraction of a pixel too little would cut the text.
        const int textWidth = qCeil(QFontMetricsF(Theme::font(Face::medium, fontSize))
                                        .horizontalAdvance(longLabel.text()));
        // A lower bound: the text plus the inset on both sides has to fit.
        QVERIFY(longLabel.sizeHint().width() >= textWidth + 2 * metrics(size).inset);
    }

    // An empty optional means that nothing is painted, which is different from a transparent or
    // background-coloured fill.
    void buttonColours_data()
    {
        QTest::addColumn<ButtonKind>("kind");
        QTest::addColumn<ButtonState>("state");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<std::optional<QColor>>("fill");
        QTest::addColumn<std::optional<QColor>>("border");
        // Wraps a role's light colour in an optional, so the rows can mix colours and "none" in
        // one column.
        const auto c = [](const DynamicColor &role) { return std::optional(role.resolve(light)); };
        const std::optional<QColor> none;
        // The focus border of the solid kinds, primary and dangerSolid; a border in their own
        // colour would not show on the fill.
        const QColor white95 = Theme::withOpacity(Theme::white, 0.95);
        QTest::newRow("primary rest") << ButtonKind::primary << rest() << Theme::white << c(Theme::accent) << none;
        QTest::newRow("primary hover") << ButtonKind::primary << hovered() << Theme::white << c(Theme::accentHover) << none;
        QTest::newRow("primary focused") << ButtonKind::primary << focused() << Theme::white << c(Theme::accent)
                                         << std::optional(white95);
        QTest::newRow("secondary rest") << ButtonKind::secondary << rest() << Theme::ink.resolve(light)
                                        << c(Theme::surface) << c(Theme::lineStrong);
        QTest::newRow("secondary hover") << ButtonKind::secondary << hovered() << Theme::ink.resolve(light)
                                         << c(Theme::accentWashSoft) << c(Theme::accentLine);
        // The state has hovered and pressed both set: the fill comes from the press, while the
        // border stays the one used for hover.
        QTest::newRow("secondary pressed beats hover") << ButtonKind::secondary << pressed() << Theme::ink.resolve(light)
                                                       << c(Theme::accentWash) << c(Theme::accentLine);
        // Disabled drops the border and takes a fill of its own, so the shape stays visible.
        QTest::newRow("secondary disabled") << ButtonKind::secondary << disabled() << Theme::inkDisabled.resolve(light)
                                            << c(Theme::fillDisabled) << none;
        QTest::newRow("quiet rest") << ButtonKind::quiet << rest() << Theme::inkSecondary.resolve(light) << none << none;
        QTest::newRow("quiet hover") << ButtonKind::quiet << hovered() << Theme::ink.resolve(light) << c(Theme::fill)
                                     << none;
        QTest::newRow("quiet pressed") << ButtonKind::quiet << pressed() << Theme::ink.resolve(light)
                                       << c(Theme::fillStrong) << none;
        QTest::newRow("quiet disabled: no fill, no border") << ButtonKind::quiet << disabled()
                                                            << Theme::inkDisabled.resolve(light) << none << none;
        QTest::newRow("danger focused") << ButtonKind::danger << focused() << Theme::risk.resolve(light)
                                        << c(Theme::riskWash) << c(Theme::risk);
        QTest::newRow("danger hover") << ButtonKind::danger << hovered() << Theme::risk.resolve(light)
                                      << c(Theme::riskWashStrong) << none;
        QTest::newRow("dangerSolid rest") << ButtonKind::dangerSolid << rest() << Theme::white
                                          << std::optional(Theme::red) << none;
        // The pressed red is a fixed colour, not a role of the theme.
        QTest::newRow("dangerSolid pressed") << ButtonKind::dangerSolid << pressed() << Theme::white
                                             << std::optional(QColor(143, 28, 19)) << none;
        QTest::newRow("dangerSolid focused") << ButtonKind::dangerSolid << focused() << Theme::white
                                             << std::optional(Theme::red) << std::optional(white95);
    }

    void buttonColours()
    {
        QFETCH(ButtonKind, kind);
        QFETCH(ButtonState, state);
        QFETCH(QColor, text);
        QFETCH(std::optional<QColor>, fill);
        QFETCH(std::optional<QColor>, border);
        QCOMPARE(buttonTextColor(kind, state, light), text);
        QCOMPARE(buttonFill(kind, state, light), fill);
        QCOMPARE(buttonBorder(kind, state, light), border);
    }

    void buttonHaloColours()
    {
        // The halo depends on the kind alone: danger glows in its own red at 18 %, secondary in
        // the common focus ring colour.
        QCOMPARE(buttonHalo(ButtonKind::secondary, light), Theme::focusRing.resolve(light));
        QCOMPARE(buttonHalo(ButtonKind::danger, light), Theme::withOpacity(Theme::risk.resolve(light), 0.18));
    }

    // The rendered button shows the table's fill and border, and the press shrinks it only while enabled.
    void buttonRender()
    {
        QWidget host;
        auto *button = new QelButton(QStringLiteral("Go"), ButtonKind::secondary, QelSize::md, &host);
        // The host has no layout, so the button has to be given its size by hand before it is
        // rendered.
        button->resize(button->sizeHint());
        host.resize(200, 100);
        QImage image = render(*button);
        // Sampled at the middle of the top edge, away from the rounded corners, which would mix in
        // transparent pixels.
        QCOMPARE(pixel(image, {button->width() / 2, 0}), Theme::lineStrong.resolve(light));
        // Four pixels in is past the border and still short of the label.
        QCOMPARE(pixel(image, {4, button->height() / 2}), Theme::surface.resolve(light));

        // Presses the button without a mouse event, so hover stays off and the fill comes from the
        // press alone.
        button->setDown(true);
        image = render(*button);
        // Scaled by 35/36 about the centre: the top edge moves half a pixel in.
        QVERIFY(pixel(image, {button->width() / 2, 0}).alpha() < 255);
        QCOMPARE(pixel(image, {4, button->height() / 2}), Theme::accentWash.resolve(light));

        auto *quiet = new QelButton(QStringLiteral("Go"), ButtonKind::quiet, QelSize::md, &host);
        quiet->resize(quiet->sizeHint());
        quiet->setEnabled(false);
        // Down and disabled together: the disabled look has to win, which for a quiet button means
        // that neither fill nor border is painted.
        quiet->setDown(true);
        image = render(*quiet);
        QCOMPARE(pixel(image, {4, quiet->height() / 2}).alpha(), 0);
        QCOMPARE(pixel(image, {quiet->width() / 2, 0}).alpha(), 0);
    }

    // Focus from the keyboard shows a 2-pixel border and a halo 4 pixels outside the button.
    void buttonFocusHalo()
    {
        QWidget host;
        host.resize(200, 100);
        auto *button = new QelButton(QStringLiteral("Go"), ButtonKind::primary, QelSize::md, &host);
        // The offset leaves room around the button, so the halo is not cut off by the edge of the
        // host.
        button->setGeometry(QRect(QPoint(40, 30), button->sizeHint()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        // The reason matters: Qt::TabFocusReason marks the focus as coming from the keyboard. The
        // window is activated first because a widget gets real focus only in an active window.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        auto *halo = host.findChild<FocusHalo *>();
        QVERIFY(halo);
        QTRY_VERIFY(halo->isVisible());
        // The halo's geometry is in the same coordinates as the button's, those of the host,
        // because it has to paint outside the button's own rectangle.
        QCOMPARE(halo->geometry(), button->geometry().adjusted(-4, -4, 4, 4));
        const QImage image = render(host);
        // Two pixels above the button is the middle of the 4-pixel band covered by the halo.
        const QColor ring = pixel(image, {button->x() + button->width() / 2, button->y() - 2});
        // The exact shade depends on blending with what lies below, so this asks only for a colour
        // that differs from the canvas and leans to blue.
        QVERIFY2(ring != Theme::canvas.resolve(light) && ring.blue() > ring.red(), qPrintable(ring.name()));
        const QImage body = render(*button);
        // The 2-pixel border: white at 95 % over the accent fill.
        const QColor border = pixel(body, {button->width() / 2, 1});
        QVERIFY2(border.red() > 230 && border.green() > 230, qPrintable(border.name()));
        button->clearFocus();
        QTRY_VERIFY(!halo->isVisible());
        // Deleting a focused control takes its halo with it.
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(halo->isVisible());
        // The pointer becomes null when the halo is destroyed. Polling it accepts both an
        // immediate deletion and one left to the event loop.
        QPointer<FocusHalo> guard(halo);
        delete button;
        QTRY_VERIFY(!guard);
    }

    // One text serves as the tooltip and as the name a screen reader speaks, since the button
    // shows no label of its own.
    void iconButtonHelp()
    {
        IconButton button(Icon::copy, QStringLiteral("複製"), ButtonKind::quiet, QelSize::sm, QKeySequence::Copy);
        QCOMPARE(button.toolTip(), QStringLiteral("複製"));
        QCOMPARE(button.accessibleName(), QStringLiteral("複製"));
        QCOMPARE(button.shortcut(), QKeySequence(QKeySequence::Copy));
    }

    // A button without chrome: its label's colour at rest and under the pointer, its help spoken, and a
    // pressed fill only where asked for.
    void plainButtons()
    {
        PlainButton zoom(Icon::plus, 12);
        zoom.setHelp(QStringLiteral("放大"));
        zoom.setColors(Theme::inkSecondary, Theme::ink);
        zoom.setFixedSize(26, 20);
        QCOMPARE(zoom.accessibleName(), QStringLiteral("放大"));
        // A plain button takes no keyboard focus unless told to, so clicking it leaves the focus
        // where it was.
        QCOMPARE(zoom.focusPolicy(), Qt::NoFocus);
        QCOMPARE(zoom.labelColor(), Theme::inkSecondary.resolve(light));
        // Sent straight to the button, so the hover colour can be checked without showing a window
        // or moving the real pointer.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&zoom, &enter);
        QCOMPARE(zoom.labelColor(), Theme::ink.resolve(light));
        PlainButton back(Icon::chevronLeft, 16, QStringLiteral("字幕"), 14);
        // With a label the width has to exceed the 16-pixel icon plus a gap of 4, which shows that
        // the text is counted.
        QVERIFY(back.sizeHint().width() > 16 + 4);
        // The colour used when setColors was not called.
        QCOMPARE(back.labelColor(), Theme::inkTertiary.resolve(light));
    }

    // A shadow is the image's coverage blurred, moved and laid under it: it spreads alike on both sides, keeps
    // the colour's strength in total, and a radius of 0 only moves it.
    void shadows()
    {
        QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        // One opaque pixel two rows above the centre. The offset of (0, 2) puts the shadow's
        // middle at (10, 10), with ten pixels on each side for the blur.
        dot.setPixel(10, 8, qRgba(255, 255, 255, 255));
        const QImage sharp = withShadow(dot, QColor(0, 0, 0), 0, QPointF(0, 2));
        // The source lies on top of its shadow and keeps its colour.
        QCOMPARE(sharp.pixel(10, 8), qRgba(255, 255, 255, 255));
        QCOMPARE(qAlpha(sharp.pixel(10, 10)), 255);
        // The row between the dot and its moved shadow stays empty: a radius of 0 must not smear.
        QCOMPARE(qAlpha(sharp.pixel(10, 9)), 0);
        const QImage soft = withShadow(dot, QColor(0, 0, 0, 128), 4, QPointF(0, 2));
        QCOMPARE(qAlpha(soft.pixel(8, 10)), qAlpha(soft.pixel(12, 10)));
        QVERIFY(qAlpha(soft.pixel(10, 10)) > qAlpha(soft.pixel(10, 13)));
        // Adds up the alpha of the shadow, leaving out the dot's own pixel, which is opaque and
        // would hide the result. Blurring spreads the 128 but must not lose it. The tolerance of
        // 12 covers rounding to 8 bits and the part of the shadow under the dot.
        double total = 0;
        for (int y = 0; y < soft.height(); ++y)
            for (int x = 0; x < soft.width(); ++x)
                if (!(x == 10 && y == 8))
                    total += qAlpha(soft.pixel(x, y));
        QVERIFY2(std::abs(total - 128) < 12, qPrintable(QString::number(total)));
    }

    // The knob is 16 wide in a track of 36, with a margin of 2: it starts at 2 when off, and at 36
    // − 2 − 16 = 18 when on.
    void switchKnob()
    {
        QCOMPARE(switchKnobX(true), 18.0);
        QCOMPARE(switchKnobX(false), 2.0);
        QelSwitch toggle;
        toggle.resize(toggle.sizeHint());
        QCOMPARE(toggle.sizeHint(), QSize(36, 20));
        toggle.setChecked(true);
        // Read straight after the change: with reduced motion the knob has to be there already.
        QCOMPARE(toggle.knobProgress(), 1.0);
        QImage image = render(toggle);
        // Knob spans x 18…34 at on; the track shows at x 1…2 and 35.
        QCOMPARE(pixel(image, {26, 10}), Theme::knob.resolve(light));
        // x = 8 is left of the knob when on, so the track shows; when off, the free part is on the
        // right, at x = 28.
        QCOMPARE(pixel(image, {8, 10}), Theme::accent.resolve(light));
        toggle.setChecked(false);
        image = render(toggle);
        QCOMPARE(pixel(image, {10, 10}), Theme::knob.resolve(light));
        QCOMPARE(pixel(image, {28, 10}), Theme::fillStrong.resolve(light));
    }

    // A click moves the knob to the new state, and back when a handler of toggled() refuses the change.
    void switchKnobFollowsClicks()
    {
        QelSwitch toggle;
        toggle.resize(toggle.sizeHint());
        toggle.show();
        // The click goes to the centre of the switch's own rectangle, since the widget can be
        // larger than the part that reacts.
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.switchRect().center().toPoint());
        QVERIFY(toggle.isChecked());
        QTRY_COMPARE(toggle.knobProgress(), 1.0);
        toggle.click();
        QTRY_COMPARE(toggle.knobProgress(), 0.0);
        // The handler puts the switch back while its signals are blocked, so no second toggled()
        // is sent. The knob therefore cannot depend on that signal to learn the final state.
        QObject::connect(&toggle, &QAbstractButton::toggled, &toggle, [&toggle] {
            const QSignalBlocker blocker(&toggle);
            toggle.setChecked(false);
        });
        toggle.click();
        QVERIFY(!toggle.isChecked());
        // Waits long enough for a knob movement started by the refused click to show up; checking
        // at once could miss it.
        QTest::qWait(300);
        QCOMPARE(toggle.knobProgress(), 0.0);
    }

    void switchTrack_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QColor>("track");
        QTest::newRow("off") << true << false << false << Theme::fillStrong.resolve(light);
        QTest::newRow("off hover") << true << false << true << Theme::lineStrong.resolve(light);
        QTest::newRow("on") << true << true << false << Theme::accent.resolve(light);
        QTest::newRow("on hover") << true << true << true << Theme::accentHover.resolve(light);
        // Disabled wins over on and hover, so a disabled switch does not react to the pointer.
        QTest::newRow("disabled on") << false << true << true << Theme::fillDisabled.resolve(light);
    }

    void switchTrack()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, on);
        QFETCH(bool, hover);
        QFETCH(QColor, track);
        QCOMPARE(switchTrackColor(enabled, on, hover, light), track);
    }

    // A disabled switch stays visible on the dark surface: its track and its knob stand apart from it.
    void disabledSwitchShowsInTheDark()
    {
        const Appearance dark = Appearance::dark;
        const QColor surface = Theme::surface.resolve(dark);
        const QColor track = switchTrackColor(false, false, false, dark);
        // Lightness runs from 0 to 255. A minimum distance is tested rather than exact colours, so
        // the shades may change as long as they stay apart.
        QVERIFY(qAbs(track.lightness() - surface.lightness()) >= 15);
        QWidget host;
        // Forces dark on this host alone while the process stays light, so the switch has to
        // resolve its colours through its own widget tree.
        Theme::forceAppearance(&host, dark);
        auto *toggle = new QelSwitch(QString(), &host);
        toggle->resize(toggle->sizeHint());
        toggle->setEnabled(false);
        const QImage image = render(*toggle);
        const QPointF corner = toggle->switchRect().topLeft();
        // The off knob spans 2 to 18 in both directions, so (10, 10) from the corner of the switch
        // is its centre.
        const QColor knob = pixel(image, (corner + QPointF(10, 10)).toPoint());
        QVERIFY(qAbs(knob.lightness() - track.lightness()) >= 30);
    }

    // Only the switch toggles, never its label; a disabled switch ignores clicks and screen readers.
    void switchClicks()
    {
        QWidget host;
        auto *toggle = new QelSwitch(QStringLiteral("儲存歷史"), &host);
        toggle->resize(toggle->sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy toggled(toggle, &QAbstractButton::toggled);
        // Four pixels from the left edge is on the label. The spy has to stay at 0, which shows
        // that no toggle happened, not even one that was undone.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
        QCOMPARE(toggled.count(), 0);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchRect().center().toPoint());
        QVERIFY(toggle->isChecked());

        // The accessible interface is what a screen reader uses, so state, value and action are
        // checked through it and not through the widget.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("開"));
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("儲存歷史"));
        QVERIFY(accessible->state().checked);
        // Has to flip the switch just as a click does, and the spoken value has to follow.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!toggle->isChecked());
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("關"));

        toggle->setEnabled(false);
        // Disabling has to block this path as well as the mouse, so both are tried.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->switchRect().center().toPoint());
        QVERIFY(!toggle->isChecked());
        // Disabled: no shadow, disabled track and surface knob.
        const QImage image = render(*toggle);
        const QPointF track = toggle->switchRect().topLeft();
        // The switch is off, so 30 pixels in is bare track and 10 pixels in is the knob.
        QCOMPARE(pixel(image, (track + QPointF(30, 10)).toPoint()), Theme::fillDisabled.resolve(light));
        QCOMPARE(pixel(image, (track + QPointF(10, 10)).toPoint()), Theme::surface.resolve(light));
    }

    // An off box has a border and no mark; an on box has a mark and no border. Hover changes the
    // border when off and the fill when on.
    void checkbox_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<std::optional<QColor>>("border");
        QTest::addColumn<std::optional<QColor>>("mark");
        const auto c = [](const DynamicColor &role) { return std::optional(role.resolve(light)); };
        const std::optional<QColor> none;
        QTest::newRow("off") << true << false << false << Theme::surface.resolve(light) << c(Theme::lineStrong) << none;
        QTest::newRow("off hover") << true << false << true << Theme::surface.resolve(light) << c(Theme::inkTertiary)
                                   << none;
        QTest::newRow("on") << true << true << false << Theme::accent.resolve(light) << none
                            << std::optional(Theme::white);
        QTest::newRow("on hover") << true << true << true << Theme::accentHover.resolve(light) << none
                                  << std::optional(Theme::white);
        // Keeps the mark while disabled, in grey, so the reader can still see that the box is on.
        QTest::newRow("disabled on: grey mark, no border") << false << true << false
                                                           << Theme::fillDisabled.resolve(light) << none
                                                           << c(Theme::inkDisabled);
    }

    void checkbox()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, on);
        QFETCH(bool, hover);
        QFETCH(QColor, fill);
        QFETCH(std::optional<QColor>, border);
        QFETCH(std::optional<QColor>, mark);
        const CheckboxLook look = checkboxLook(enabled, on, hover, light);
        QCOMPARE(look.fill, fill);
        QCOMPARE(look.border, border);
        QCOMPARE(look.mark, mark);
    }

    void checkboxLabelToggles()
    {
        QWidget host;
        auto *box = new QelCheckbox(QStringLiteral("用作提示詞"), &host);
        box->resize(box->sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Four pixels from the right edge is on the label: unlike a switch, a checkbox reacts over
        // its whole width.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
        QVERIFY(box->isChecked());
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(accessible->role(), QAccessible::CheckBox);
        QVERIFY(accessible->state().checked);
    }

    // In a column narrower than its label, a checkbox wraps the label and grows in height; nothing is cut.
    void checkboxLabelWrapsInANarrowColumn()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        // Created without a parent; adding it to the host's layout makes it a child of the host,
        // which then owns it.
        auto *box = new QelCheckbox(QStringLiteral("Also record the computer's sound (online meetings)"));
        layout->addWidget(box);
        layout->addStretch(1);
        // About half the natural width forces a break; the extra 40 leaves room for the layout's
        // margins and the box itself.
        host.setFixedSize(box->sizeHint().width() / 2 + 40, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(box->width() <= host.width());
        // sizeHint() gives the height of a single line, so a wrapped label needs about twice that;
        // 4 pixels are allowed for padding that is not doubled.
        QVERIFY(box->height() >= 2 * box->sizeHint().height() - 4);
        // The layout has to grant the height the checkbox asks for at this width, or the last line
        // would be cut.
        QCOMPARE(box->height(), box->heightForWidth(box->width()));
    }

    // In these rows a space goes between line and link only where Latin text meets Latin text and
    // the line does not already end in one. Chinese on either side of the joint gets no space.
    void dropZoneSentence_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("English") << "Drop a video or recording here, or" << "Choose file"
                                 << "Drop a video or recording here, or Choose file";
        QTest::newRow("Chinese") << "拖入影片或錄音，或" << "選擇檔案" << "拖入影片或錄音，或選擇檔案";
        QTest::newRow("line ends in a space") << "Drop here or " << "choose" << "Drop here or choose";
        QTest::newRow("Chinese link after English") << "Drop, or" << "選擇" << "Drop, or選擇";
    }

    void dropZoneSentence()
    {
        QFETCH(QString, line);
        QFETCH(QString, link);
        QFETCH(QString, sentence);
        QCOMPARE(DropZone::sentence(line, link), sentence);
    }

    // The order of precedence for an input is disabled, invalid, focused, hovered, then rest. The
    // rows set several flags at once to pin down which one wins.
    void fieldBorders_data()
    {
        QTest::addColumn<FieldKind>("kind");
        QTest::addColumn<FieldState>("state");
        QTest::addColumn<std::optional<QColor>>("border");
        const auto c = [](const DynamicColor &role) { return std::optional(role.resolve(light)); };
        const std::optional<QColor> none;
        // FieldState: enabled, invalid, focused, hovered.
        QTest::newRow("input rest") << FieldKind::input << FieldState{true, false, false, false} << c(Theme::lineStrong);
        QTest::newRow("input hover") << FieldKind::input << FieldState{true, false, false, true} << c(Theme::inkTertiary);
        QTest::newRow("input focus beats hover") << FieldKind::input << FieldState{true, false, true, true}
                                                 << c(Theme::focus);
        QTest::newRow("input invalid beats focus") << FieldKind::input << FieldState{true, true, true, true}
                                                   << c(Theme::risk);
        QTest::newRow("input disabled beats invalid") << FieldKind::input << FieldState{false, true, true, false}
                                                      << none;
        // A select differs from an input here: its focus border stays even when it is disabled.
        QTest::newRow("select focus beats disabled") << FieldKind::select << FieldState{false, false, true, false}
                                                     << c(Theme::focus);
        QTest::newRow("select disabled") << FieldKind::select << FieldState{false, false, false, true} << none;
        QTest::newRow("select hover") << FieldKind::select << FieldState{true, false, false, true} << c(Theme::inkTertiary);
        // Search ignores both enabled and invalid, so it keeps the resting border although both
        // flags ask for another look.
        QTest::newRow("search has no disabled look") << FieldKind::search << FieldState{false, true, false, false}
                                                     << c(Theme::lineStrong);
    }

    void fieldBorders()
    {
        QFETCH(FieldKind, kind);
        QFETCH(FieldState, state);
        QFETCH(std::optional<QColor>, border);
        QCOMPARE(fieldBorder(kind, state, light), border);
    }

    void fieldFillsAndHalos()
    {
        QCOMPARE(fieldFill(FieldKind::input, {false, false, false, false}, light), Theme::fillDisabled.resolve(light));
        // The same disabled state as the line above gives a search field its normal surface,
        // matching its border rule.
        QCOMPARE(fieldFill(FieldKind::search, {false, false, false, false}, light), Theme::surface.resolve(light));
        // Invalid beats focus for the halo too: the risk colour at 16 % replaces the focus ring,
        // so border and halo agree.
        QCOMPARE(fieldHalo(FieldKind::input, {true, true, true, false}, light),
                 Theme::withOpacity(Theme::risk.resolve(light), 0.16));
        QCOMPARE(fieldHalo(FieldKind::input, {true, false, true, false}, light), Theme::focusRing.resolve(light));
    }

    void fieldChromeRender()
    {
        FieldChrome field(new QLineEdit(QStringLiteral("abc")));
        field.resize(200, field.sizeHint().height());
        QCOMPARE(field.height(), 36);
        field.setInvalid(true);
        QImage image = render(field);
        // Sampled at the top edge, where the border is. The field is not focused, so the colour
        // comes from invalid alone.
        QCOMPARE(pixel(image, {100, 0}), Theme::risk.resolve(light));
        // The field is still marked invalid, but disabled wins and takes the border away, so the
        // same pixel now shows the fill.
        field.setEnabled(false);
        image = render(field);
        QCOMPARE(pixel(image, {100, 0}), Theme::fillDisabled.resolve(light));
        // The inner line edit paints its own text, so the chrome has to pass the colour on through
        // its palette.
        QCOMPARE(field.lineEdit()->palette().color(QPalette::Text), Theme::inkDisabled.resolve(light));
    }

    // Switching to dark repaints the field in dark colours, its text included, without rebuilding it.
    void fieldFollowsAppearance()
    {
        FieldChrome field(new QLineEdit(QStringLiteral("abc")));
        field.resize(200, 36);
        QCOMPARE(field.lineEdit()->palette().color(QPalette::Text), Theme::ink.resolve(light));
        // Nothing announces this change: the field has to notice the new scheme while it is being
        // rendered. The palette is therefore checked after the rendering, not before.
        qputenv("QELO_COLOR_SCHEME", "dark");
        const QImage image = render(field);
        QCOMPARE(pixel(image, {100, 18}), Theme::surface.resolve(Appearance::dark));
        QCOMPARE(field.lineEdit()->palette().color(QPalette::Text), Theme::ink.resolve(Appearance::dark));
        // Puts the scheme back, as the tests that follow compare with light colours.
        qputenv("QELO_COLOR_SCHEME", "light");
    }

    void selectFields()
    {
        const ChoiceOptions options = {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}};
        QelSelect select(options);
        // Without a selection no option is chosen by default, and the title is an empty string.
        QCOMPARE(select.currentTitle(), QString());
        select.setSelection(2);
        QCOMPARE(select.currentTitle(), QStringLiteral("Two"));
        QCOMPARE(select.sizeHint().height(), 36);
        // The second argument selects the small form, 32 high instead of 36.
        QelSelect small(options, true);
        QCOMPARE(small.sizeHint().height(), 32);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&select);
        QCOMPARE(accessible->role(), QAccessible::ComboBox);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Two"));
        // No option has the value 3. The title and the spoken value become empty instead of
        // keeping "Two", and the list of options stays as it was.
        select.setSelection(3);
        QCOMPARE(select.currentTitle(), QString());
        QCOMPARE(accessible->text(QAccessible::Value), QString());
        QCOMPARE(select.options().size(), 2);
    }

    void searchClearButton()
    {
        QWidget host;
        auto *search = new SearchField(QStringLiteral("搜尋"), &host);
        search->resize(240, 32);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(search->height(), 32);
        QVERIFY(!search->clearButton()->isVisible());
        QTest::keyClicks(search->lineEdit(), QStringLiteral("a"));
        // Checked without waiting: the button has to appear while the key press is being handled.
        QVERIFY(search->clearButton()->isVisible());
        QCOMPARE(search->clearButton()->size(), QSize(22, 22));
        QCOMPARE(search->clearButton()->toolTip(), QStringLiteral("清除"));
        // Created after the typing, so it counts just the change made by clearing, which has to be
        // reported exactly once.
        QSignalSpy changed(search, &SearchField::textChanged);
        search->clearButton()->click();
        QCOMPARE(search->text(), QString());
        QCOMPARE(changed.count(), 1);
        QVERIFY(!search->clearButton()->isVisible());
    }

    // Minus is enabled while the value is above the low bound, plus while it is below the high
    // one. A value outside the range is kept, not moved to the nearest bound.
    void stepperBounds_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("low");
        QTest::addColumn<qint64>("high");
        QTest::addColumn<bool>("minusEnabled");
        QTest::addColumn<bool>("plusEnabled");
        QTest::addColumn<qint64>("afterMinus");
        QTest::addColumn<qint64>("afterPlus");
        QTest::newRow("inside") << qint64(5) << qint64(0) << qint64(10) << true << true << qint64(4) << qint64(6);
        QTest::newRow("at lower bound") << qint64(0) << qint64(0) << qint64(10) << false << true << qint64(0) << qint64(1);
        QTest::newRow("both bounds equal") << qint64(3) << qint64(3) << qint64(3) << false << false << qint64(3)
                                           << qint64(3);
        // From 15 in a range of 0 to 10, minus goes to 14 and not to 10; plus is off because 15 is
        // already past the top.
        QTest::newRow("above range steps down by one") << qint64(15) << qint64(0) << qint64(10) << true << false
                                                       << qint64(14) << qint64(15);
        QTest::newRow("below range steps up by one") << qint64(-5) << qint64(0) << qint64(10) << false << true
                                                     << qint64(-5) << qint64(-4);
        // The distance between these bounds does not fit a qint64, so bounds have to be compared
        // directly and not by subtracting, and the value must not be raised past the maximum.
        QTest::newRow("extreme values") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
                                        << std::numeric_limits<qint64>::max() << true << false
                                        << std::numeric_limits<qint64>::max() - 1 << std::numeric_limits<qint64>::max();
    }

    void stepperBounds()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(bool, minusEnabled);
        QFETCH(bool, plusEnabled);
        QFETCH(qint64, afterMinus);
        QFETCH(qint64, afterPlus);
        NumberStepper stepper(value, low, high);
        QCOMPARE(stepper.minusButton()->isEnabled(), minusEnabled);
        QCOMPARE(stepper.plusButton()->isEnabled(), plusEnabled);
        // click() does nothing on a disabled button, so in those rows the expected value is the
        // starting one.
        stepper.minusButton()->click();
        QCOMPARE(stepper.value(), afterMinus);
        // Goes back to the starting value, so the plus step is measured on its own and not after
        // the minus step.
        stepper.setValue(value);
        stepper.plusButton()->click();
        QCOMPARE(stepper.value(), afterPlus);
        QCOMPARE(stepper.minusButton()->toolTip(), QStringLiteral("減少"));
    }

    void segmentedGeometry()
    {
        const ChoiceOptions options = {{0, QStringLiteral("A")}, {1, QStringLiteral("B")}, {2, QStringLiteral("C")}};
        Segmented regular(options);
        QCOMPARE(regular.sizeHint().height(), 36);
        Segmented small(options, true);
        QCOMPARE(small.sizeHint().height(), 32);
        regular.resize(regular.sizeHint());
        regular.setSelection(0);
        // The thumb is the highlight behind the selected segment and covers exactly that segment's
        // rectangle.
        QCOMPARE(regular.thumbRect(), regular.segmentRects()[0]);
        // Starts counting after setSelection(0), so just the click on the third segment is
        // counted.
        QSignalSpy changed(&regular, &ChoiceControl::selectionChanged);
        QTest::mouseClick(&regular, Qt::LeftButton, {}, regular.segmentRects()[2].center().toPoint());
        QCOMPARE(regular.selection(), QVariant(2));
        QCOMPARE(changed.count(), 1);
        // Reduced motion: the thumb is already under the third segment.
        QCOMPARE(regular.thumbRect(), regular.segmentRects()[2]);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&regular);
        // A screen reader is told of a list of tabs whose value is the title of the selected one.
        QCOMPARE(accessible->role(), QAccessible::PageTabList);
        QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("C"));
    }

    void segmentedSlides()
    {
        // The slide exists only with motion on; the last line of the test turns it off again for
        // the others.
        qputenv("QELO_REDUCE_MOTION", "0");
        const ChoiceOptions options = {{0, QStringLiteral("A")}, {1, QStringLiteral("B")}, {2, QStringLiteral("C")}};
        Segmented control(options);
        control.setSelection(0);
        control.resize(control.sizeHint());
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRects()[2].center().toPoint());
        // Read straight after the click: the thumb must still be on its way from the left. The
        // selection itself may already have changed.
        QVERIFY(control.thumbRect().left() < control.segmentRects()[2].left());
        QTRY_COMPARE(control.thumbRect(), control.segmentRects()[2]);
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    void tabHover()
    {
        const ChoiceOptions options = {{0, QStringLiteral("One")}, {1, QStringLiteral("Two")}};
        TabBar bar(options);
        bar.setSelection(0);
        bar.resize(bar.sizeHint());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(bar.height(), 32);
        const QRectF second = bar.tabRects()[1];
        // Three pixels from the left edge and halfway down the 32-pixel bar: inside the tab's fill
        // but beside its label.
        const QPoint corner = (second.topLeft() + QPointF(3, 16)).toPoint();
        const QColor before = pixel(render(bar), corner);
        QTest::mouseMove(&bar, second.center().toPoint());
        // Polled, because the mouse move may reach the bar only after the event loop has run.
        QTRY_COMPARE(bar.hoveredIndex(), 1);
        const QImage image = render(bar);
        QVERIFY(pixel(image, corner) != before);
        // The selected tab keeps its own fill while the pointer is over the other one.
        QCOMPARE(pixel(image, (bar.tabRects()[0].topLeft() + QPointF(3, 16)).toPoint()),
                 Theme::accentWash.resolve(light));
    }

    void tagColours()
    {
        const auto muted = Tag::colors(Tag::Tone::muted, light);
        QCOMPARE(muted.dot, Theme::lineStrong.resolve(light));
        QCOMPARE(muted.text, Theme::inkTertiary.resolve(light));
        QCOMPARE(muted.background, Theme::fill.resolve(light));
        const auto blue = Tag::colors(Tag::Tone::blue, light);
        // The blue tone uses two different shades, one for the dot and one for the text.
        QVERIFY(blue.dot != blue.text);
        Tag shortTag(QStringLiteral("A"));
        Tag longTag(QStringLiteral("A very long tag that keeps all of its text"));
        QCOMPARE(shortTag.sizeHint().height(), 22);
        // The width has to grow with the text; a tag that shortened long labels would stay close
        // to the short one.
        QVERIFY(longTag.sizeHint().width() > shortTag.sizeHint().width() + 100);
    }

    void settingRowHeight()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The row and its switch are created without parents; the host's layout takes the row in,
        // so the host ends up owning it.
        auto *plain = new SettingRow(QStringLiteral("開機時啟動"), new QelSwitch);
        layout->addWidget(plain);
        auto *detailed = new SettingRow(QStringLiteral("潤飾"), new QelSwitch);
        detailed->setTag(QStringLiteral("Beta"));
        // Forty Chinese characters contain no spaces and cannot fit on one line in a row 300
        // pixels wide, so the detail has to wrap between characters.
        detailed->setDetail(QString(40, QChar(u'字')));
        layout->addWidget(detailed);
        layout->addStretch(1);
        host.resize(300, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // A control area of 36, a margin of 10 above and below, and 1 for the hairline: 57.
        QCOMPARE(plain->height(), 36 + 2 * 10 + 1);
        QVERIFY(detailed->height() > plain->height() + 30); // the detail wrapped onto several lines
        auto *hairline = plain->findChild<Hairline *>();
        QVERIFY(hairline && !hairline->isStrong());
        QCOMPARE(hairline->height(), 1);
    }

    // The tone sets both colours of the badge: without one it is grey, blue takes the link colour
    // for its glyph, and risk takes a red wash as its fill.
    void emptyStateBadges()
    {
        QCOMPARE(EmptyState::badgeColors(EmptyState::Tone::none, light).fill, Theme::fill.resolve(light));
        QCOMPARE(EmptyState::badgeColors(EmptyState::Tone::none, light).glyph, Theme::inkTertiary.resolve(light));
        QCOMPARE(EmptyState::badgeColors(EmptyState::Tone::blue, light).glyph, Theme::link.resolve(light));
        QCOMPARE(EmptyState::badgeColors(EmptyState::Tone::risk, light).fill, Theme::riskWash.resolve(light));
    }

    // Targeted: the dashed grey outline becomes solid blue, the fills swap and the glow appears.
    void dropZoneTargeted()
    {
        QWidget host;
        auto *zone = new DropZone(QStringLiteral("拖放檔案到這裡，或"), QStringLiteral("選擇檔案"));
        auto *layout = new QVBoxLayout(&host);
        // The margins leave room for the glow, which reaches 4 pixels beyond the zone.
        layout->setContentsMargins(20, 20, 20, 20);
        layout->addWidget(zone);
        host.resize(400, 260);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QImage image = render(*zone);
        const int midY = zone->height() / 2;
        // Forty pixels below the middle is clear of the text, so this reads the zone's own fill.
        QCOMPARE(pixel(image, {zone->width() / 2, midY + 40}).rgb(), Theme::surface.resolve(light).rgb());
        // A dash gap on the top edge: some top-edge pixels are not the border colour.
        int borderPixels = 0;
        for (int x = 20; x < 60; ++x)
            borderPixels += pixel(image, {x, 0}).rgb() == Theme::lineStrong.resolve(light).rgb();
        // Of the 40 pixels looked at, some must be border and some gaps. The wide limits allow for
        // antialiased dash ends and for where the pattern starts.
        QVERIFY(borderPixels > 10 && borderPixels < 40);

        QSignalSpy clicked(zone, &QAbstractButton::clicked);
        // Six pixels above the bottom edge is far from the link text: the whole zone acts as the
        // button.
        QTest::mouseClick(zone, Qt::LeftButton, {}, QPoint(zone->width() / 2, zone->height() - 6));
        QCOMPARE(clicked.count(), 1);

        zone->setTargeted(true);
        image = render(*zone);
        // The same stretch as before, now without a gap: a dashed outline in the new colour would
        // fail at its first gap.
        for (int x = 20; x < 60; ++x)
            QCOMPARE(pixel(image, {x, 0}).rgb(), Theme::accent.resolve(light).rgb());
        QCOMPARE(pixel(image, {zone->width() / 2, midY + 40}).rgb(), Theme::accentWash.resolve(light).rgb());
        // The glow is drawn by the same widget type as a button's focus halo, with the same 4
        // pixels of overhang.
        auto *glow = host.findChild<FocusHalo *>();
        QVERIFY(glow && glow->isVisible());
        QCOMPARE(glow->geometry(), zone->geometry().adjusted(-4, -4, 4, 4));
        // Targeted, the zone takes the accent wash and the badge takes the surface colour, so the
        // badge still stands out.
        QCOMPARE(DropZone::badgeColors(true, light).fill, Theme::surface.resolve(light));
    }
};

QTEST_MAIN(tst_Controls)
#include "tst_Controls.moc"
