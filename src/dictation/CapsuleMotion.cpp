/*
 * Moves single numbers of the capsule towards their targets over time and signals each change.
 * easeTo() and springTo() choose a curve or a spring and pass on to start(), which runs an
 * animation from 0 to 1; step() turns that progress into a value on the way from m_from to
 * m_target. A new target given midway starts from the value reached so far, so nothing jumps.
 */
#include "dictation/CapsuleMotion.h"

#include <QWidget>

#include <cmath>

namespace qelo::dictation {

MotionValue::MotionValue(QWidget *owner, double initial)
    : m_owner(owner)
    , m_value(initial)
    , m_from(initial)
    , m_target(initial)
{
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { step(v.toDouble()); });
    connect(&m_animation, &QAbstractAnimation::finished, this, [this] {
        step(1);
        emit settled();
    });
}

void MotionValue::step(double progress)
{
    // The spring is asked by elapsed seconds, not by progress: halfway through the 510 ms of a
    // 0.34 s response it is asked for 0.255 s.
    const double fraction = m_curve ? m_curve->valueAt(progress)
                                    : design::springValue(progress * m_animation.duration() / 1000.0, m_springResponse,
                                                                          CapsuleMotion::springDamping);
    const double value = m_from + (m_target - m_from) * fraction;
    if (value == m_value)
        return;
    m_value = value;
    emit changed();
}

void MotionValue::jumpTo(double target)
{
    m_animation.stop();
    m_from = m_target = target;
    if (m_value != target) {
        m_value = target;
        emit changed();
    }
    emit settled();
}

void MotionValue::reset(double value)
{
    m_animation.stop();
    m_value = m_from = m_target = value;
}

void MotionValue::easeTo(double target, const design::Animation &animation)
{
    m_curve = animation.curve;
    start(target, animation.durationMs);
}

void MotionValue::springTo(double target, double response)
{
    m_curve.reset();
    m_springResponse = response;
    // springValue reaches its end after one and a half responses.
    start(target, int(std::lround(response * 1500)));
}

void MotionValue::start(double target, int durationMs)
{
    // Already there or on the way: the running motion is not restarted, and this call emits
    // neither changed() nor settled().
    if (target == m_target && (running() || m_value == target))
        return;
    if (design::Motion::reduced() || durationMs <= 0 || !m_owner->isVisible()) {
        jumpTo(target);
        return;
    }
    m_animation.stop();
    // Taken from the value as it stands, so a motion cut short continues from where it was.
    m_from = m_value;
    m_target = target;
    m_animation.setDuration(durationMs);
    m_animation.start();
}

CapsuleMotion::CapsuleMotion(QWidget *owner)
    : frame(owner, 1)
    , hover(owner, 0)
    , press(owner, 0)
    , content(owner, 1)
    , hint(owner, 1)
{
}

bool CapsuleMotion::running() const
{
    return frame.running() || hover.running() || press.running() || content.running()
           || hint.running();
}

} // namespace qelo::dictation
