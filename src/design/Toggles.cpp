/*
 * Draws and operates two toggle controls, an animated on-off switch and a checkbox with a wrapping
 * label, on top of QAbstractButton, which holds the checked state and emits the signals. Free
 * functions turn enabled, on and hovered into colours, and the paint handlers fill shapes with the
 * answer. Painting and size calculations share the same geometry helpers, as does the switch's hit
 * test, so its clickable area follows the drawn track. The switch fades and slides through two
 * AnimatedValue members, while the checkbox changes its look at once.
 */
#include "design/Toggles.h"

#include "design/ControlAccessibility.h"
#include "design/Icon.h"
#include "design/Painting.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace qelo::design {

namespace {
constexpr double trackWidth = 36;
constexpr double trackHeight = 20;
constexpr double knobSide = 16;
constexpr double switchSpacing = 12;
constexpr double boxSide = 18;
constexpr double boxSpacing = 10;
constexpr int labelSize = 14;
} // namespace

namespace {
// A disabled switch in the dark keeps a visible track and knob: the light appearance's disabled fill and white
// knob would vanish into the dark surface.
const DynamicColor disabledTrack{Theme::fillDisabled.light, Theme::fillStrong.dark};
const DynamicColor disabledKnob{Theme::surface.light, Theme::inkDisabled.dark};
} // namespace

// Disabled is tested first and overrides on and hovered: a disabled switch has one track colour,
// and only the knob's place tells on from off.
QColor switchTrackColor(bool enabled, bool on, bool hovered, Appearance a)
{
    if (!enabled)
        return disabledTrack.resolve(a);
    if (on)
        return hovered ? Theme::accentHover.resolve(a) : Theme::accent.resolve(a);
    return hovered ? Theme::lineStrong.resolve(a) : Theme::fillStrong.resolve(a);
}

double switchKnobX(bool on)
{
    // When on, the gap at the right is 36 − 18 − 16 = 2 pixels, the same as at the left when off.
    // Both numbers depend on trackWidth and knobSide.
    return on ? 18 : 2;
}

CheckboxLook checkboxLook(bool enabled, bool on, bool hovered, Appearance a)
{
    // A disabled box has no border, but keeps its mark in the disabled ink so that its state can
    // still be read.
    if (!enabled)
        return {Theme::fillDisabled.resolve(a), std::nullopt,
                on ? std::optional(Theme::inkDisabled.resolve(a)) : std::nullopt};
    if (on)
        return {hovered ? Theme::accentHover.resolve(a) : Theme::accent.resolve(a), std::nullopt, Theme::white};
    return {Theme::surface.resolve(a), hovered ? Theme::inkTertiary.resolve(a) : Theme::lineStrong.resolve(a),
            std::nullopt};
}

QelSwitch::QelSwitch(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
    , m_knob(this)
    , m_hover(this)
{
    installControlAccessibility();
    setText(label);
    setCheckable(true);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double QelSwitch::labelWidth() const
{
    if (text().isEmpty())
        return 0;
    // Includes the gap before the track. Rounding up starts the track on a whole pixel: an advance
    // of 61.3 gives 62 + 12 = 74.
    return std::ceil(QFontMetricsF(Theme::font(Face::regular, labelSize)).horizontalAdvance(text())) + switchSpacing;
}

QRectF QelSwitch::switchRect() const
{
    return QRectF(labelWidth(), (height() - trackHeight) / 2, trackWidth, trackHeight);
}

QString QelSwitch::valueText() const
{
    return isChecked() ? QCoreApplication::translate("qelo::design::QelSwitch", "開")
                       : QCoreApplication::translate("qelo::design::QelSwitch", "關");
}

QSize QelSwitch::sizeHint() const
{
    const double textHeight = text().isEmpty() ? 0 : QFontMetricsF(Theme::font(Face::regular, labelSize)).height();
    return QSize(qCeil(labelWidth() + trackWidth), qCeil(qMax(trackHeight, textHeight)));
}

bool QelSwitch::hitButton(const QPoint &pos) const
{
    return switchRect().contains(pos);
}

void QelSwitch::setHovering(bool hovering)
{
    // Each mouse move over the widget comes through here; leaving early keeps a move within the
    // track from restarting the fade.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hover.animateTo(hovering ? 1 : 0, Theme::quick);
}

void QelSwitch::mouseMoveEvent(QMouseEvent *event)
{
    setHovering(switchRect().contains(event->position()));
    QAbstractButton::mouseMoveEvent(event);
}

void QelSwitch::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void QelSwitch::nextCheckState()
{
    if (!isEnabled())
        return;
    QAbstractButton::nextCheckState();
    // A click (mouse, keyboard or screen reader) changes the state without checkStateSet(): the knob follows
    // here, with an overshoot. The state is read afresh, as a toggled() handler may have put it back.
    m_knob.animateTo(isChecked() ? 1 : 0, Theme::toggle);
    update();
}

void QelSwitch::checkStateSet()
{
    // A change from code jumps.
    m_knob.jumpTo(isChecked() ? 1 : 0);
    update();
}

void QelSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    const bool enabled = isEnabled();
    if (!text().isEmpty()) {
        painter.setFont(Theme::font(Face::regular, labelSize));
        painter.setPen(enabled ? Theme::ink.resolve(a) : Theme::inkDisabled.resolve(a));
        painter.drawText(QRectF(0, 0, labelWidth(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    const QRectF track = switchRect();
    const double h = enabled ? m_hover.value() : 0;
    const double k = m_knob.value();
    const QColor off = mix(switchTrackColor(enabled, false, false, a), switchTrackColor(enabled, false, true, a), h);
    const QColor onColor = mix(switchTrackColor(enabled, true, false, a), switchTrackColor(enabled, true, true, a), h);
    // Each state's colour is first mixed for hover, then the two are mixed by the knob's position.
    // The toggle animation overshoots, so k may pass 1: the colour is clamped, the knob's place is
    // not. At k = 1.1 the track has its on colour and the knob stands 2 + 16 × 1.1 = 19.6 pixels
    // from the track's left.
    fillRounded(painter, track, 6, mix(off, onColor, qBound(0.0, k, 1.0)));

    const double x = track.left() + switchKnobX(false) + (switchKnobX(true) - switchKnobX(false)) * k;
    const QRectF knob(x, track.top() + 2, knobSide, knobSide);
    if (enabled)
        fillRounded(painter, knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), 4.5, QColor(0, 0, 0, 51));
    fillRounded(painter, knob, 4, enabled ? Theme::knob.resolve(a) : disabledKnob.resolve(a));
}

QelCheckbox::QelCheckbox(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    installControlAccessibility();
    setText(label);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    // Its height follows its width (a narrow box wraps the label), so the height may not be fixed.
    QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double QelCheckbox::lineHeight() const
{
    return qMax(double(boxSide), QFontMetricsF(Theme::font(Face::regular, labelSize)).height());
}

QRectF QelCheckbox::boxRect() const
{
    // Centred on the first line, not on the widget, so that the box stays beside that line when
    // the label wraps.
    return QRectF(0, (lineHeight() - boxSide) / 2, boxSide, boxSide);
}

QRectF QelCheckbox::labelRect(double width) const
{
    const QFontMetricsF fm(Theme::font(Face::regular, labelSize));
    const double left = boxSide + boxSpacing;
    // The huge height leaves the width as the only limit on wrapping. Box and gap take 28 pixels;
    // at a total width of 28 or less the label still gets 1 pixel, never an empty or negative
    // width.
    const QRectF wrapped = fm.boundingRect(QRectF(0, 0, qMax(1.0, width - left), 1e6), Qt::TextWordWrap, text());
    return QRectF(left, (lineHeight() - fm.height()) / 2, qMax(1.0, width - left), wrapped.height());
}

QSize QelCheckbox::sizeHint() const
{
    const QFontMetricsF fm(Theme::font(Face::regular, labelSize));
    const double width = boxSide + (text().isEmpty() ? 0 : boxSpacing + fm.horizontalAdvance(text()));
    return QSize(qCeil(width), qCeil(lineHeight()));
}

QSize QelCheckbox::minimumSizeHint() const
{
    const QFontMetricsF fm(Theme::font(Face::regular, labelSize));
    const double width = boxSide + (text().isEmpty() ? 0 : boxSpacing + fm.horizontalAdvance(QStringLiteral("MMMM")));
    // A label shorter than four Ms needs less room than they do, so the minimum is capped at the
    // width of sizeHint().
    return QSize(qCeil(qMin(width, double(sizeHint().width()))), qCeil(lineHeight()));
}

int QelCheckbox::heightForWidth(int width) const
{
    const QRectF label = labelRect(width);
    return qCeil(qMax(lineHeight(), label.bottom()));
}

bool QelCheckbox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void QelCheckbox::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void QelCheckbox::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void QelCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    const CheckboxLook look = checkboxLook(isEnabled(), isChecked(), m_hovering, a);
    const QRectF box = boxRect();
    fillRounded(painter, box, 6, look.fill);
    if (look.border)
        strokeInside(painter, box, 6, 1, *look.border);
    if (look.mark)
        paintIcon(painter, Icon::check, QRectF(box.center() - QPointF(8, 8), QSizeF(16, 16)), *look.mark);
    if (!text().isEmpty()) {
        painter.setFont(Theme::font(Face::regular, labelSize));
        painter.setPen(isEnabled() ? Theme::ink.resolve(a) : Theme::inkDisabled.resolve(a));
        // The same rectangle and wrapping that heightForWidth() measures; a different one could
        // cut off the last line.
        painter.drawText(labelRect(width()), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, text());
    }
}

} // namespace qelo::design
