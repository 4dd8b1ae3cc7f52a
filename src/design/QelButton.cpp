/*
 * Paints the design's buttons and forward arrow by hand, leaving clicks, keys and text storage to
 * QAbstractButton. The push button's sizes and colours come from functions without side effects.
 * Events update a hover flag and two animations, and painting blends the colours of the rest,
 * hover and pressed states by the animation values. A separate halo widget is made on demand and
 * refreshed when focus, kind, size or the enabled flag changes. Size hints repeat the arithmetic
 * of the paint code, so the two have to change together.
 */
#include "design/QelButton.h"

#include "design/FocusHalo.h"
#include "design/Painting.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace qelo::design {

namespace {
constexpr int iconTextSpacing = 6;
constexpr double goMarkSize = 14;
constexpr QColor dangerSolidHover{143, 28, 19};
} // namespace

// The braces fill SizeMetrics by position: height, font size, inset, corner radius, halo radius,
// icon size. In every row the halo radius is the corner radius plus 4, as in 8 and 12 for lg, so
// that the halo's corners run parallel to the button's.
SizeMetrics metrics(QelSize size)
{
    switch (size) {
    case QelSize::sm:
        return {32, 13, 12, 6, 10, 16};
    case QelSize::md:
        return {36, 15, 16, 6, 10, 16};
    case QelSize::lg:
        return {44, 16, 20, 8, 12, 20};
    }
    return {36, 15, 16, 6, 10, 16};
}

QColor buttonTextColor(ButtonKind kind, ButtonState state, Appearance a)
{
    if (!state.enabled)
        return Theme::inkDisabled.resolve(a);
    switch (kind) {
    case ButtonKind::primary:
    case ButtonKind::dangerSolid:
        return Theme::white;
    case ButtonKind::secondary:
        return Theme::ink.resolve(a);
    case ButtonKind::quiet:
        return (state.hovered || state.pressed) ? Theme::ink.resolve(a) : Theme::inkSecondary.resolve(a);
    case ButtonKind::danger:
        return Theme::risk.resolve(a);
    }
    return Theme::ink.resolve(a);
}

std::optional<QColor> buttonFill(ButtonKind kind, ButtonState state, Appearance a)
{
    // The disabled check comes first, so hover and press cannot change a disabled button's fill.
    if (!state.enabled)
        return kind == ButtonKind::quiet ? std::nullopt : std::optional(Theme::fillDisabled.resolve(a));
    const bool pressed = state.pressed;
    const bool hovered = state.hovered;
    switch (kind) {
    case ButtonKind::primary:
        return (pressed || hovered) ? Theme::accentHover.resolve(a) : Theme::accent.resolve(a);
    case ButtonKind::secondary:
        // Press is tested before hover because a button pressed with the mouse is usually hovered
        // too.
        if (pressed)
            return Theme::accentWash.resolve(a);
        return hovered ? Theme::accentWashSoft.resolve(a) : Theme::surface.resolve(a);
    case ButtonKind::quiet:
        if (pressed)
            return Theme::fillStrong.resolve(a);
        return hovered ? std::optional(Theme::fill.resolve(a)) : std::nullopt;
    case ButtonKind::danger:
        return (pressed || hovered) ? Theme::riskWashStrong.resolve(a) : Theme::riskWash.resolve(a);
    case ButtonKind::dangerSolid:
        return (pressed || hovered) ? dangerSolidHover : Theme::red;
    }
    return std::nullopt;
}

std::optional<QColor> buttonBorder(ButtonKind kind, ButtonState state, Appearance a)
{
    // Focus wins over both the enabled flag and hover: a focused secondary button keeps its focus
    // border while the pointer moves over it.
    if (state.focused) {
        switch (kind) {
        case ButtonKind::primary:
        case ButtonKind::dangerSolid:
            return Theme::withOpacity(Theme::white, 0.95);
        case ButtonKind::secondary:
        case ButtonKind::quiet:
            return Theme::focus.resolve(a);
        case ButtonKind::danger:
            return Theme::risk.resolve(a);
        }
    }
    if (!state.enabled || kind != ButtonKind::secondary)
        return std::nullopt;
    return (state.hovered || state.pressed) ? Theme::accentLine.resolve(a) : Theme::lineStrong.resolve(a);
}

QColor buttonHalo(ButtonKind kind, Appearance a)
{
    if (kind == ButtonKind::danger || kind == ButtonKind::dangerSolid)
        return Theme::withOpacity(Theme::risk.resolve(a), 0.18);
    return Theme::focusRing.resolve(a);
}

QelButton::QelButton(const QString &text, ButtonKind kind, QelSize size, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_size(size)
    , m_hover(this)
    , m_press(this)
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    // A layout gives the button exactly its sizeHint(), which is why the setters that change the
    // hint call updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // These signals also come from the Space key and from dragging a held mouse out and back, so
    // the press animation follows them all.
    connect(this, &QAbstractButton::pressed, this, [this] { onDown(true); });
    connect(this, &QAbstractButton::released, this, [this] { onDown(false); });
}

void QelButton::setKind(ButtonKind kind)
{
    m_kind = kind;
    refreshHalo();
    update();
}

void QelButton::setButtonSize(QelSize size)
{
    m_size = size;
    updateGeometry();
    refreshHalo();
    update();
}

void QelButton::setLeadingIcon(std::optional<Icon> icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void QelButton::setTrailingGo(bool go)
{
    m_go = go;
    updateGeometry();
    update();
}

// Filled by position in the field order of ButtonState. It reports the hover flag, not how far the
// animation has come.
ButtonState QelButton::state() const
{
    return {isEnabled(), m_hovering, isDown(), hasFocus()};
}

QSize QelButton::sizeHint() const
{
    const SizeMetrics m = metrics(m_size);
    if (iconOnly())
        return {m.height, m.height};
    // Adds up what paintEvent() lays out side by side. An md button with text 40.2 wide, an icon
    // and the arrow needs 40.2 + 16 + 6 + 6 + 14 = 82.2, rounded up to 83, plus 2 * 16 of inset:
    // 115 wide.
    double content = QFontMetricsF(Theme::font(Face::medium, m.fontSize)).horizontalAdvance(text());
    if (m_icon)
        content += m.iconSize + (text().isEmpty() ? 0 : iconTextSpacing);
    if (m_go)
        content += iconTextSpacing + goMarkSize;
    const int width = qMax(m.height, int(std::ceil(content)) + 2 * m.inset);
    return {width, m.height};
}

QSize QelButton::minimumSizeHint() const
{
    return sizeHint();
}

void QelButton::onDown(bool down)
{
    if (isEnabled())
        m_press.animateTo(down ? 1 : 0, Theme::press);
    else
        m_press.jumpTo(0);
}

void QelButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_hover.animateTo(1, Theme::quick);
    QAbstractButton::enterEvent(event);
}

void QelButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_hover.animateTo(0, Theme::quick);
    QAbstractButton::leaveEvent(event);
}

void QelButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    refreshHalo();
}

void QelButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    refreshHalo();
}

void QelButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Disabling ends a running press animation at 0, so enabling the button again does not
    // continue it.
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            m_press.jumpTo(0);
        refreshHalo();
    }
}

// Tests the full rectangle, rounded corners included, and not the shrunken body drawn during a
// press, so a press at the very edge stays a hit.
bool QelButton::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void QelButton::refreshHalo()
{
    const bool lit = hasFocus() && isEnabled();
    // No halo widget is made until the button is first lit. After that it is kept and switched off
    // when not needed.
    if (!lit && !m_halo)
        return;
    if (!m_halo)
        m_halo = new FocusHalo(this, metrics(m_size).haloRadius);
    m_halo->setRadius(metrics(m_size).haloRadius);
    m_halo->setColor(buttonHalo(m_kind, Theme::appearance(this)));
    m_halo->setLit(lit);
    update();
}

void QelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance a = Theme::appearance(this);
    const SizeMetrics m = metrics(m_size);
    ButtonState s = state();

    // Colours blend between rest, hover and press as their animations run.
    ButtonState rest = s, hovered = s, pressed = s;
    // The three copies share the real enabled and focused flags. The pressed one keeps the current
    // hover flag, which makes no difference because the colour functions test press first or treat
    // both alike.
    rest.hovered = false;
    rest.pressed = false;
    hovered.hovered = true;
    hovered.pressed = false;
    pressed.pressed = true;
    // A state set without its animation (setDown from code) shows at once.
    const double h = !s.enabled ? 0 : (m_hover.running() ? m_hover.value() : (s.hovered ? 1 : 0));
    const double p = !s.enabled ? 0 : (m_press.running() ? m_press.value() : (s.pressed ? 1 : 0));
    // Hover is mixed over rest, then press over that result: h = 1 and p = 0.5 give a fill halfway
    // between the hover and the pressed one.
    const auto fill = mix(mix(buttonFill(m_kind, rest, a), buttonFill(m_kind, hovered, a), h),
                          buttonFill(m_kind, pressed, a), p);
    const auto border = mix(mix(buttonBorder(m_kind, rest, a), buttonBorder(m_kind, hovered, a), h),
                            buttonBorder(m_kind, pressed, a), p);
    const QColor textColor = mix(mix(buttonTextColor(m_kind, rest, a), buttonTextColor(m_kind, hovered, a), h),
                                 buttonTextColor(m_kind, pressed, a), p);

    const QRectF body(rect());
    // At full press the body loses one pixel of height: md has a pressedScale() of 35/36, so p =
    // 0.5 scales by about 0.986. The transform stays set, so the label and arrow shrink with the
    // body.
    const double scale = 1 - (1 - m.pressedScale()) * p;
    if (scale != 1) {
        painter.translate(body.center());
        painter.scale(scale, scale);
        painter.translate(-body.center());
    }
    if (fill)
        fillRounded(painter, body, m.radius, *fill);
    if (border)
        strokeInside(painter, body, m.radius, s.focused ? 2 : 1, *border);

    const QFont font = Theme::font(Face::medium, m.fontSize);
    const QFontMetricsF fm(font);
    const double textWidth = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    const double iconWidth = m_icon ? m.iconSize : 0;
    const double gap = (m_icon && !text().isEmpty()) ? iconTextSpacing : 0;
    const double goWidth = m_go ? iconTextSpacing + goMarkSize : 0;
    // Centres the content as one group. In the 115 wide md example x = 57.5 - 82.2 / 2 = 16.4; the
    // icon takes 16 and the gap 6, which puts the text at 38.4 and the arrow at 38.4 + 40.2 + 6 =
    // 84.6.
    double x = body.center().x() - (textWidth + iconWidth + gap + goWidth) / 2;
    if (m_icon) {
        const QRectF iconRect(x, body.center().y() - m.iconSize / 2.0, m.iconSize, m.iconSize);
        paintIcon(painter, *m_icon, iconRect, textColor);
        x += iconWidth + gap;
    }
    if (!text().isEmpty()) {
        painter.setFont(font);
        painter.setPen(textColor);
        // The extra pixel keeps rounding from clipping the last glyph; x then moves on by the
        // measured width without it.
        painter.drawText(QRectF(x, body.top(), textWidth + 1, body.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
        x += textWidth;
    }
    if (m_go) {
        const QRectF mark(x + iconTextSpacing, body.center().y() - goMarkSize / 2.0, goMarkSize, goMarkSize);
        paintGoMark(painter, mark, Theme::white, 0);
    }
}

PlainButton::PlainButton(std::optional<Icon> icon, double iconSize, const QString &text, double fontSize,
                         QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_fontSize(fontSize)
    , m_rest(Theme::inkTertiary)
    , m_hover(Theme::inkTertiary)
{
    setText(text);
    // No chrome shows a focus either: it takes no keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void PlainButton::setColors(const DynamicColor &rest, const DynamicColor &hover)
{
    m_rest = rest;
    m_hover = hover;
    update();
}

void PlainButton::setPressedFill(const DynamicColor &fill)
{
    m_pressedFill = fill;
    update();
}

void PlainButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleName(help);
}

// Resolved against this widget at each call, so no colour is cached. While disabled it gives the
// rest colour, which paintEvent() replaces with inkDisabled.
QColor PlainButton::labelColor() const
{
    return (m_hovering && isEnabled() ? m_hover : m_rest).in(this);
}

// There is no inset: a 16 wide icon and text 30.4 wide give 16 + 4 + 30.4 = 50.4, so 51.
QSize PlainButton::sizeHint() const
{
    const QFontMetricsF fm(Theme::font(Face::regular, m_fontSize));
    double width = m_icon ? m_iconSize : 0;
    if (!text().isEmpty())
        width += (m_icon ? 4 : 0) + fm.horizontalAdvance(text());
    const double height = std::max(m_icon ? m_iconSize : 0.0, text().isEmpty() ? 0.0 : fm.height());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

void PlainButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PlainButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PlainButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(rect());
    // With a pressed fill the label keeps full strength. Otherwise the opacity is set before
    // anything is drawn, so icon and text dim together.
    if (isDown() && m_pressedFill)
        fillRounded(painter, body, 4, m_pressedFill->in(this));
    else if (isDown())
        painter.setOpacity(0.6);
    const QColor color = isEnabled() ? labelColor() : Theme::inkDisabled.in(this);
    const QFont font = Theme::font(Face::regular, m_fontSize);
    const double textWidth = text().isEmpty() ? 0 : QFontMetricsF(font).horizontalAdvance(text());
    const double gap = m_icon && !text().isEmpty() ? 4 : 0;
    double x = body.center().x() - ((m_icon ? m_iconSize : 0) + gap + textWidth) / 2;
    if (m_icon) {
        paintIcon(painter, *m_icon, QRectF(x, body.center().y() - m_iconSize / 2, m_iconSize, m_iconSize), color);
        x += m_iconSize + gap;
    }
    if (!text().isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(x, body.top(), textWidth + 1, body.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

// The empty text together with the icon makes iconOnly() true, which gives the square size hint.
IconButton::IconButton(Icon icon, const QString &help, ButtonKind kind, QelSize size, const QKeySequence &shortcut,
                       QWidget *parent)
    : QelButton({}, kind, size, parent)
{
    setLeadingIcon(icon);
    setToolTip(help);
    setAccessibleName(help);
    // Has to follow the base constructor, because setText(), called there, replaces the shortcut
    // with the text's mnemonic or none.
    if (!shortcut.isEmpty())
        setShortcut(shortcut);
}

// Progress scales both shifts: 0.5 moves the parts by 0.5 and 1 pixel. Values above 1 are not cut
// off, so an overshoot shows.
void paintGoMark(QPainter &painter, const QRectF &rect, const QColor &first, double hoverProgress)
{
    paintAsset(painter, u"ctl.go.1", rect.translated(1 * hoverProgress, 0), first);
    paintAsset(painter, u"ctl.go.2", rect.translated(2 * hoverProgress, 0), Theme::cyan);
}

GoMark::GoMark(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_slide(this)
{
    // Mouse events pass through to the widget beneath, so the arrow does not notice the pointer
    // itself; its owner reports hover through setHovering().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void GoMark::setFirstColor(const QColor &color)
{
    m_first = color;
    update();
}

void GoMark::setHovering(bool hovering)
{
    m_hovering = hovering;
    m_slide.animateTo(hovering ? 1 : 0, Theme::nudge);
}

QSize GoMark::sizeHint() const
{
    // Room for the 2-pixel slide (and its overshoot).
    return QSize(qCeil(m_size) + 3, qCeil(m_size));
}

void GoMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // An unset colour is invalid and stands for the theme's accent, looked up at each paint;
    // passing an invalid colour to setFirstColor() brings that back.
    paintGoMark(painter, QRectF(0, (height() - m_size) / 2, m_size, m_size),
                m_first.isValid() ? m_first : Theme::accent.in(this), m_slide.value());
}

LinkButton::LinkButton(const QString &text, bool go, double fontSize, QWidget *parent)
    : QAbstractButton(parent)
    , m_go(go)
    , m_fontSize(fontSize)
    , m_slide(this)
{
    setText(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetricsF fm(Theme::font(Face::medium, m_fontSize));
    double width = fm.horizontalAdvance(text());
    double height = fm.height();
    if (m_go) {
        // Gap, arrow and room for its slide: text 50.2 wide gives 50.2 + 23 = 73.2, so 74. The gap
        // and arrow size appear again as literals in paintEvent() and must match.
        width += 4 + 16 + 3;
        height = qMax(height, 16.0);
    }
    return QSize(qCeil(width), qCeil(height));
}

void LinkButton::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_slide.animateTo(1, Theme::nudge);
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_slide.animateTo(0, Theme::nudge);
    update();
    QAbstractButton::leaveEvent(event);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);
    QFont font = Theme::font(Face::medium, m_fontSize);
    // The underline marks hover where no arrow can slide to show it.
    font.setUnderline(m_hovering && !m_go);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(text());
    painter.setFont(font);
    painter.setPen(Theme::link.in(this));
    painter.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (m_go)
        paintGoMark(painter, QRectF(textWidth + 4, (height() - 16) / 2.0, 16, 16), Theme::accent.in(this),
                    m_slide.value());
}

} // namespace qelo::design
