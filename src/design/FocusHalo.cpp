/*
 * Keeps a coloured rounded rectangle behind a control. The control's geometry, visibility, parent
 * and stacking events arrive through an event filter, and both they and setLit end in follow(),
 * which works out the halo's place from the control's current state. Lighting the halo while the
 * control is hidden is remembered and takes effect once it shows.
 */
#include "design/FocusHalo.h"

#include "design/Painting.h"

#include <QEvent>
#include <QPainter>

namespace qelo::design {

// A child of the control would be clipped to the control's rectangle, so the halo takes the
// control's parent.
FocusHalo::FocusHalo(QWidget *control, double radius, double spread)
    : QWidget(control->parentWidget())
    , m_control(control)
    , m_radius(radius)
    , m_spread(spread)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control->installEventFilter(this);
    // A halo never outlives its control (a focused control may be deleted while lit).
    connect(control, &QObject::destroyed, this, &QObject::deleteLater);
}

void FocusHalo::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void FocusHalo::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void FocusHalo::setLit(bool lit)
{
    m_lit = lit;
    follow();
}

bool FocusHalo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void FocusHalo::follow()
{
    if (!m_control)
        return;
    // setParent hides a widget, so this comes before the show() below. A control with no parent
    // gets no halo.
    if (parentWidget() != m_control->parentWidget())
        setParent(m_control->parentWidget());
    const bool visible = m_lit && m_control->isVisible() && parentWidget();
    if (!visible) {
        hide();
        return;
    }
    const int spread = qCeil(m_spread);
    // With a spread of 4, a control at (10, 10) sized 100 × 32 gets a halo at (6, 6) sized 108 ×
    // 40.
    setGeometry(m_control->geometry().adjusted(-spread, -spread, spread, spread));
    show();
    stackUnder(m_control);
    update();
}

void FocusHalo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillRounded(painter, QRectF(rect()), m_radius, m_color);
}

} // namespace qelo::design
