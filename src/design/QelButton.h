#pragma once

#include "design/Icon.h"
#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QKeySequence>

#include <optional>

namespace qelo::design {

class FocusHalo;

// The five looks of a push button.
enum class ButtonKind { primary, secondary, quiet, danger, dangerSolid };
// The three button sizes.
enum class QelSize { sm, md, lg };

// The fixed metrics of a size, in logical pixels.
struct SizeMetrics
{
    int height;        // also the minimum width, and the width when icon-only
    int fontSize;      // "Barlow-Medium"
    int inset;         // each side of a text label
    double radius;     // corner radius
    double haloRadius; // corner radius of the focus halo
    int iconSize;      // icon inside an icon button
    double pressedScale() const { return double(height - 1) / height; }
};
SizeMetrics metrics(QelSize size);

// What a button looks like at one moment.
struct ButtonState
{
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};
// The colours of each kind by state; none means nothing is drawn.
QColor buttonTextColor(ButtonKind kind, ButtonState state, Appearance appearance);
std::optional<QColor> buttonFill(ButtonKind kind, ButtonState state, Appearance appearance);
std::optional<QColor> buttonBorder(ButtonKind kind, ButtonState state, Appearance appearance);
QColor buttonHalo(ButtonKind kind, Appearance appearance);

// The program's push button: a label (text, an icon before it, or an icon alone) in one of five kinds and
// three sizes, with its own hover, press, focus and disabled look. Connect to clicked() as with any button.
//
//     auto *save = new QelButton(tr("儲存"), ButtonKind::primary, QelSize::md);
//     connect(save, &QAbstractButton::clicked, this, &Page::save);
//
// The button takes focus from the keyboard (Tab), not from clicks; while focused it shows a halo 4 pixels
// around itself (drawn by a sibling under it).
class QelButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QelButton(const QString &text = {}, ButtonKind kind = ButtonKind::secondary, QelSize size = QelSize::md,
                       QWidget *parent = nullptr);

    ButtonKind kind() const { return m_kind; }
    void setKind(ButtonKind kind);
    QelSize buttonSize() const { return m_size; }
    void setButtonSize(QelSize size);
    // An icon before the text (or alone when the text is empty).
    void setLeadingIcon(std::optional<Icon> icon);
    std::optional<Icon> leadingIcon() const { return m_icon; }
    // Icon-only buttons are square.
    bool iconOnly() const { return text().isEmpty() && m_icon.has_value(); }
    // The forward arrow after the text, in white, 6 pixels from it ("繼續" and the arrow on a primary button).
    void setTrailingGo(bool go);
    bool trailingGo() const { return m_go; }

    // The state the button is drawn in now.
    ButtonState state() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void refreshHalo();
    void onDown(bool down);

    ButtonKind m_kind;
    QelSize m_size;
    std::optional<Icon> m_icon;
    bool m_go = false;
    bool m_hovering = false;
    AnimatedValue m_hover;
    AnimatedValue m_press;
    FocusHalo *m_halo = nullptr;
};

// A square icon-only button with a tooltip (also its spoken name) and an optional keyboard shortcut.
//
//     auto *remove = new IconButton(Icon::trash, tr("刪除"), ButtonKind::quiet, QelSize::sm);
class IconButton : public QelButton
{
    Q_OBJECT
public:
    IconButton(Icon icon, const QString &help, ButtonKind kind = ButtonKind::quiet, QelSize size = QelSize::md,
               const QKeySequence &shortcut = {}, QWidget *parent = nullptr);
};

// A button without chrome: a glyph, a text after it, or both, drawn in one colour; the whole rectangle takes
// clicks, the label dims while pressed. Its hover colour and a fill while pressed are optional.
//
//     auto *back = new PlainButton(Icon::chevronLeft, 16, tr("字幕"), 14);
//     back->setToolTip(tr("返回字幕列表"));
class PlainButton : public QAbstractButton
{
    Q_OBJECT
public:
    PlainButton(std::optional<Icon> icon, double iconSize, const QString &text = {}, double fontSize = 14,
                QWidget *parent = nullptr);

    // The label's colour at rest and under the pointer (inkTertiary for both unless set).
    void setColors(const DynamicColor &rest, const DynamicColor &hover);
    // A rounded fill behind the label while pressed, instead of the dimmed label.
    void setPressedFill(const DynamicColor &fill);
    // The tooltip, also the spoken name of a glyph alone.
    void setHelp(const QString &help);
    bool hovering() const { return m_hovering; }
    // The colour the label is drawn in now.
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    std::optional<Icon> m_icon;
    double m_iconSize;
    double m_fontSize;
    DynamicColor m_rest;
    DynamicColor m_hover;
    std::optional<DynamicColor> m_pressedFill;
    bool m_hovering = false;
};

// The two-part forward arrow: "ctl.go.1" in `first`, "ctl.go.2" in cyan; while hovering the parts slide
// 1 and 2 pixels to the right (with an overshooting curve).
void paintGoMark(QPainter &painter, const QRectF &rect, const QColor &first, double hoverProgress);

class GoMark : public QWidget
{
    Q_OBJECT
public:
    explicit GoMark(double size = 16, QWidget *parent = nullptr);
    void setFirstColor(const QColor &color);
    void setHovering(bool hovering);
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    QColor m_first;
    bool m_hovering = false;
    AnimatedValue m_slide;
};

// A text link, optionally followed by the forward arrow. Without the arrow it underlines on hover.
//
//     auto *more = new LinkButton(tr("了解更多"), /*go=*/true);
class LinkButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LinkButton(const QString &text = {}, bool go = false, double fontSize = 14, QWidget *parent = nullptr);

    bool go() const { return m_go; }
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_go;
    double m_fontSize;
    bool m_hovering = false;
    AnimatedValue m_slide;
};

} // namespace qelo::design
