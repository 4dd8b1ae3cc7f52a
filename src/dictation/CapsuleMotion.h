#pragma once

#include "design/Motion.h"

#include <QObject>
#include <QVariantAnimation>

#include <optional>

class QWidget;

namespace qelo::dictation {

// One animated number of the capsule, moving from where it is to a target along a timing curve or a spring.
// Under reduced motion, or while its widget is hidden, it jumps. Tests step its animation by hand
// (pause it, then set its current time).
class MotionValue : public QObject
{
    Q_OBJECT
public:
    MotionValue(QWidget *owner, double initial);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    QVariantAnimation &animation() { return m_animation; }

    // Stops and puts the value at `value` without telling anyone (the start of a new run).
    void reset(double value);
    void easeTo(double target, const design::Animation &animation);
    // A spring of CapsuleMotion::springDamping, a little under critical damping: it passes its target by about
    // half a percent, comes back, and is put at the target after one and a half `response` seconds.
    void springTo(double target, double response);
    void jumpTo(double target);

signals:
    void changed();
    // The value reached its target (at once or at the end of its animation).
    void settled();

private:
    void start(double target, int durationMs);
    void step(double progress);

    QWidget *m_owner;
    QVariantAnimation m_animation;
    double m_value;
    double m_from;
    double m_target;
    std::optional<design::Curve> m_curve; // none: the spring
    double m_springResponse = 0;
};

// The moving parts of the floating capsule: the way from its last size and layout to the new one after a
// change of phase, style or hover (0 → 1); the hover emphasis; the press; the fade of new content; and the
// entrance of the idle hint and keycap.
struct CapsuleMotion
{
    // Phase and style changes: a spring of this response (the period of the undamped spring, in seconds) and
    // damping fraction (1 would be critically damped).
    static constexpr double springResponse = 0.34;
    static constexpr double springDamping = 0.86;

    explicit CapsuleMotion(QWidget *owner);

    MotionValue frame;
    MotionValue hover;
    MotionValue press;
    MotionValue content;
    MotionValue hint;

    // Whether anything still moves.
    bool running() const;
};

} // namespace qelo::dictation
