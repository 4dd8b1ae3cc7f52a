#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace qelo::design {

// The pale halo around a focused control, drawn outside the control's own rectangle: a sibling widget
// stacked under the control, `spread` pixels larger on every side, that follows its moves and resizes.
// Controls own one and show it while they hold keyboard focus.
class FocusHalo : public QWidget
{
    Q_OBJECT
public:
    explicit FocusHalo(QWidget *control, double radius, double spread = 4);

    void setColor(const QColor &color);
    void setRadius(double radius);
    // Shows or hides the halo (it also needs the control to be visible).
    void setLit(bool lit);
    bool isLit() const { return m_lit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    QPointer<QWidget> m_control;
    QColor m_color;
    double m_radius;
    double m_spread;
    bool m_lit = false;
};

} // namespace qelo::design
