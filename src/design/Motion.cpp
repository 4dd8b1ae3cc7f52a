/*
 * Drives time-based repainting of widgets. An AnimatedValue maps a linear 0…1 animation through a
 * Curve and calls update() on its owner, which reads the value while painting. A Timeline only
 * requests periodic repaints, and the owner reads the time from the clock. Both consult
 * Motion::reduced(): an AnimatedValue when a move starts, a Timeline again whenever the shared
 * notifier fires. Owners must outlive the values that point to them.
 */
#include "design/Motion.h"

#include "platform/DesktopMotionPreference.h"

#include <QDateTime>
#include <QTimeZone>
#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qelo::design {

double Curve::valueAt(double x) const
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    // Solve bx(s) = x for the curve parameter s (bx is monotonic for control x in 0…1), then return by(s).
    const auto bezier = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    const auto slope = [](double a, double b, double s) {
        const double r = 1 - s;
        return 3 * r * r * a + 6 * r * s * (b - a) + 3 * s * s * (1 - b);
    };
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(c1.x(), c2.x(), s) - x;
        const double d = slope(c1.x(), c2.x(), s);
        if (std::abs(error) < 1e-9)
            break;
        // A nearly flat slope would make the Newton step explode; the check after the loop decides
        // whether the parameter is good enough.
        if (std::abs(d) < 1e-9)
            break;
        s -= error / d;
    }
    if (s < 0 || s > 1 || std::abs(bezier(c1.x(), c2.x(), s) - x) > 1e-7) {
        // Bisection when Newton's steps wander off.
        double lo = 0, hi = 1;
        s = x;
        // Each pass halves the bracket, which works because x rises with s; 60 passes exhaust
        // double precision.
        for (int i = 0; i < 60; ++i) {
            const double v = bezier(c1.x(), c2.x(), s);
            if (v < x)
                lo = s;
            else
                hi = s;
            s = (lo + hi) / 2;
        }
    }
    return bezier(c1.y(), c2.y(), s);
}

namespace Motion {

namespace {
std::optional<bool> &overrideValue()
{
    static std::optional<bool> value;
    return value;
}
} // namespace

Notifier &notifier()
{
    // Created on first use and not deleted, so connections can be made at any point in the run.
    static auto *object = [] {
        auto *n = new Notifier;
        if (!qEnvironmentVariableIsSet("QELO_REDUCE_MOTION")) {
            QObject::connect(&platform::DesktopMotionPreference::instance(),
                             &platform::DesktopMotionPreference::reduceMotionChanged, n, &Notifier::changed);
        }
        return n;
    }();
    return *object;
}

bool reduced()
{
    const QByteArray forced = qgetenv("QELO_REDUCE_MOTION");
    // Any non-empty value except "0" means reduced, so "false" counts as true.
    if (!forced.isEmpty())
        return forced != "0";
    if (overrideValue())
        return *overrideValue();
    return platform::DesktopMotionPreference::instance().reduceMotion();
}

void setOverride(std::optional<bool> reduce)
{
    if (overrideValue() == reduce)
        return;
    // Stored before the signal, so listeners that call reduced() already see the new override.
    overrideValue() = reduce;
    emit notifier().changed();
}

} // namespace Motion

AnimatedValue::AnimatedValue(QWidget *owner, double initial)
    : m_owner(owner)
    , m_value(initial)
    , m_from(initial)
    , m_target(initial)
{
}

AnimatedValue::~AnimatedValue()
{
    // The animation has no parent, so it is freed here; that also ends the callbacks that capture
    // this object.
    delete m_animation;
}

bool AnimatedValue::running() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void AnimatedValue::jumpTo(double target)
{
    if (m_animation)
        m_animation->stop();
    m_target = target;
    m_from = target;
    if (m_value != target) {
        m_value = target;
        m_owner->update();
    }
}

void AnimatedValue::animateTo(double target, const Animation &animation)
{
    // Repeating the current target must not restart a running move, so callers may call this on
    // every state update.
    if (target == m_target && (running() || m_value == target))
        return;
    // A hidden owner has nobody to show the move to, so the value lands at once.
    if (Motion::reduced() || animation.durationMs <= 0 || !m_owner->isVisible()) {
        jumpTo(target);
        return;
    }
    if (!m_animation) {
        m_animation = new QVariantAnimation;
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_owner, [this](const QVariant &v) {
            // The curve may exceed 1, and so may the result: from 10 to 20 at 1.0625 gives 20.625.
            m_value = m_from + (m_target - m_from) * m_curve.valueAt(v.toDouble());
            m_owner->update();
        });
    }
    m_animation->stop();
    // Starting from the value on screen avoids a jump when a move is interrupted: 0 to 1 turned
    // back at 0.6 runs from 0.6 to 0.
    m_from = m_value;
    m_target = target;
    m_curve = animation.curve;
    m_animation->setDuration(animation.durationMs);
    m_animation->start();
}

namespace {
class SystemClock : public Clock
{
public:
    double now() const override
    {
        static const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::UTC).toMSecsSinceEpoch();
        return double(QDateTime::currentMSecsSinceEpoch() - reference) / 1000.0;
    }
};
} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

Timeline::Timeline(QWidget *owner, int periodMs, bool pauseUnderReducedMotion)
    : QObject(owner)
    , m_owner(owner)
    , m_timer(new QTimer(this))
    , m_clock(&Clock::system())
    , m_pauseUnderReducedMotion(pauseUnderReducedMotion)
{
    m_timer->setInterval(periodMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, m_owner, [this] { m_owner->update(); });
    connect(&Motion::notifier(), &Motion::Notifier::changed, this, [this] { refresh(); });
    owner->installEventFilter(this);
    refresh();
}

void Timeline::setClock(const Clock *clock)
{
    // The clock is borrowed and must outlive its use here; null goes back to the wall clock.
    m_clock = clock ? clock : &Clock::system();
    m_owner->update();
}

void Timeline::setPeriod(int periodMs)
{
    m_timer->setInterval(periodMs);
}

void Timeline::setEnabled(bool enabled)
{
    m_enabled = enabled;
    refresh();
}

bool Timeline::isTicking() const
{
    return m_timer->isActive();
}

bool Timeline::eventFilter(QObject *watched, QEvent *event)
{
    // Queued, so visibility is read after the show or hide has been handled. The filter returns
    // false to let the owner receive the event too.
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    return false;
}

void Timeline::refresh()
{
    const bool run = m_enabled && m_owner->isVisible() && !(m_pauseUnderReducedMotion && Motion::reduced());
    // Starting an active QTimer would restart its interval, so repeated refreshes leave a running
    // one alone.
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run)
        m_timer->stop();
}

double springValue(double t, double response, double dampingFraction)
{
    if (t <= 0)
        return 0;
    // Snaps to exactly 1. With critical damping the formula has reached about 0.999 by then, so
    // the step is not visible.
    if (response <= 0 || t >= response * 1.5)
        return 1;
    const double omega = 2 * M_PI / response;
    // Critical damping needs its own formula because the one below would divide by a damped
    // frequency of zero. With response 0.5 and t = 0.25 it gives about 0.82.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    if (zeta >= 1.0)
        return 1 - (1 + omega * t) * std::exp(-omega * t);
    // Under-damped: x(t) = 1 − e^(−ζωt)·(cos ω′t + ζω/ω′ · sin ω′t), ω′ = ω·√(1 − ζ²).
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

} // namespace qelo::design
