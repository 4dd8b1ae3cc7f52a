#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <optional>

class QTimer;
class QVariantAnimation;
class QWidget;

namespace qelo::design {

// A timing curve: the cubic Bézier from (0, 0) to (1, 1) with two control points. valueAt(x) gives the
// curve's y for the time fraction x (0…1); a control point above 1 makes the value overshoot.
struct Curve
{
    QPointF c1;
    QPointF c2;

    double valueAt(double x) const;
    friend bool operator==(const Curve &, const Curve &) = default;
};

// A curve with its duration.
struct Animation
{
    Curve curve;
    int durationMs = 0;

    friend bool operator==(const Animation &, const Animation &) = default;
};

namespace Theme {
inline constexpr Curve easeCurve{{0.2, 0.8}, {0.2, 1.0}};
inline constexpr Curve nudgeCurve{{0.34, 1.5}, {0.64, 1.0}};
// Hover, focus and drop-target transitions.
inline constexpr Animation quick{easeCurve, 150};
// Selection changes: segmented controls, tab bars, section switches.
inline constexpr Animation standard{easeCurve, 200};
// Larger state changes.
inline constexpr Animation gentle{easeCurve, 300};
// Small offsets that pass their target before settling (the arrow glyph, the select chevron).
inline constexpr Animation nudge{nudgeCurve, 340};
// The press of a button, the toggle of a switch, the fill of a progress bar.
inline constexpr Animation press{easeCurve, 100};
inline constexpr Animation toggle{nudgeCurve, 150};
inline constexpr Animation progress{easeCurve, 300};
// The level visuals between two level reports: the LED cells' colours fade, the step pads' heights glide.
inline constexpr Curve easeOutCurve{{0.0, 0.0}, {0.58, 1.0}};
inline constexpr Animation levelFade{easeOutCurve, 80};
inline constexpr Animation levelGlide{easeOutCurve, 100};
} // namespace Theme

// Whether the desktop asks for reduced motion. Every animation asks when it starts; when true, changes
// take effect at once, chases and pulses stand still and timelines that only animate pause.
//
// Sources, first that answers: the environment variable QELO_REDUCE_MOTION (1/0; tests use it), an
// override set with setOverride, the desktop's own setting (settings portal / GSettings "enable-animations").
namespace Motion {
bool reduced();
// Overrides the desktop's setting for this process (std::nullopt clears the override).
void setOverride(std::optional<bool> reduce);

// Fires changed() when reduced() may have changed.
class Notifier : public QObject
{
    Q_OBJECT
signals:
    void changed();
};
Notifier &notifier();
} // namespace Motion

// An animated number for a painted control: set a target and read value() in paintEvent. Runs `animation`
// unless Motion::reduced() (then jumps). Calls update() on the owner on every step.
class AnimatedValue
{
public:
    AnimatedValue(QWidget *owner, double initial = 0);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue &) = delete;
    AnimatedValue &operator=(const AnimatedValue &) = delete;

    double value() const { return m_value; }
    double target() const { return m_target; }
    void animateTo(double target, const Animation &animation);
    void jumpTo(double target);
    bool running() const;

private:
    QWidget *m_owner;
    QVariantAnimation *m_animation = nullptr;
    double m_value;
    double m_from;
    double m_target;
    Curve m_curve;
};

// Seconds since 2001-01-01 00:00:00 UTC: the time base every timeline shares, so that all busy dots and
// chases on screen move in step. Tests inject their own clock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    // The wall clock.
    static Clock &system();
};

// A clock tests move by hand.
class ManualClock : public Clock
{
public:
    explicit ManualClock(double seconds = 0) : m_seconds(seconds) {}
    double now() const override { return m_seconds; }
    void set(double seconds) { m_seconds = seconds; }

private:
    double m_seconds;
};

// Repaints `owner` every `periodMs` while it is visible (and, when `pauseUnderReducedMotion`, while motion
// is not reduced). The owner reads the time from clock().
class Timeline : public QObject
{
    Q_OBJECT
public:
    Timeline(QWidget *owner, int periodMs, bool pauseUnderReducedMotion);

    const Clock &clock() const { return *m_clock; }
    void setClock(const Clock *clock);
    void setPeriod(int periodMs);
    void setEnabled(bool enabled);
    bool isTicking() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QWidget *m_owner;
    QTimer *m_timer;
    const Clock *m_clock;
    bool m_pauseUnderReducedMotion;
    bool m_enabled = true;
};

// A spring's position at `t` seconds for a move from 0 to 1 with the given response (the period of the
// undamped spring, in seconds) and damping fraction (1 is critically damped; below 1 overshoots a little);
// 1 from one and a half responses on.
double springValue(double t, double response, double dampingFraction = 1.0);

} // namespace qelo::design
