#pragma once

#include "design/Motion.h"

#include <QList>
#include <QWidget>

namespace qelo::design::gallery {

// Every control of the design system in every state, laid out on one page. Hover, press and disabled looks
// are set on the controls directly; focus can only be held by one control at a time, so the focusable
// controls are listed for a separate strip (see focusTargets).
class Gallery : public QWidget
{
    Q_OBJECT
public:
    explicit Gallery(QWidget *parent = nullptr);

    // Controls whose focused look is worth a picture, one at a time.
    const QList<QWidget *> &focusTargets() const { return m_focusTargets; }
    // Puts every hover/press sample into its state again (after a repaint cycle cleared it).
    void applyStates();
    // Freezes every timeline-driven control at `seconds`.
    void setTime(double seconds);
    // Every leaf control, for per-control paint timing.
    QList<QWidget *> controls() const;

private:
    QWidget *buttonsSection();
    QWidget *choiceSection();
    QWidget *fieldsSection();
    QWidget *indicatorsSection();
    QWidget *layoutSection();
    QWidget *capsuleSection();

    QList<QWidget *> m_focusTargets;
    QList<QWidget *> m_hovered;
    QList<QWidget *> m_pressed;
    ManualClock m_clock{0.48};
};

} // namespace qelo::design::gallery
