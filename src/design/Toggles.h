#pragma once

#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>

namespace qelo::design {

// Colours and geometry of the switch and the checkbox, by state.
QColor switchTrackColor(bool enabled, bool on, bool hovered, Appearance appearance);
// The knob's left edge inside the 36-pixel track: 18 when on, 2 when off.
double switchKnobX(bool on);
struct CheckboxLook
{
    QColor fill;
    std::optional<QColor> border;
    std::optional<QColor> mark; // the check mark, when on
};
CheckboxLook checkboxLook(bool enabled, bool on, bool hovered, Appearance appearance);

// An on-off switch after its label. Only the switch itself toggles (clicking the label does not). Use it as
// a checkable button: isChecked(), setChecked(), toggled(bool).
//
//     auto *history = new QelSwitch(tr("儲存歷史"));
//     history->setChecked(settings->saveHistory());
//     connect(history, &QelSwitch::toggled, settings, &AppSettings::setSaveHistory);
//
// Screen readers hear the label, "開" or "關", and can toggle it (never while it is disabled).
class QelSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QelSwitch(const QString &label = {}, QWidget *parent = nullptr);

    // The switch's rectangle inside the widget (the label, if any, is before it).
    QRectF switchRect() const;
    // Knob position 0 (off) … 1 (on), animated.
    double knobProgress() const { return m_knob.value(); }
    bool hovering() const { return m_hovering; }
    // The spoken value: "開" or "關".
    QString valueText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void setHovering(bool hovering);
    double labelWidth() const;

    bool m_hovering = false;
    AnimatedValue m_knob;
    AnimatedValue m_hover;
};

// A square check box before its label; clicking the box or the label toggles it.
//
//     auto *box = new QelCheckbox(tr("用作提示詞"));
//     connect(box, &QelCheckbox::toggled, this, …);
class QelCheckbox : public QAbstractButton
{
    Q_OBJECT
public:
    explicit QelCheckbox(const QString &label = {}, QWidget *parent = nullptr);

    QRectF boxRect() const;
    bool hovering() const { return m_hovering; }
    // One line when there is room; a narrower box wraps the label below its first line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !text().isEmpty(); }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The height of the box's line: the box or one line of the label, whichever is higher.
    double lineHeight() const;
    QRectF labelRect(double width) const;

    bool m_hovering = false;
};

} // namespace qelo::design
