#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <map>
#include <memory>

namespace qelo::dictation {

// A call waiting for its time; destroying the handle cancels it.
class ScheduledCall
{
public:
    virtual ~ScheduledCall() = default;
};

// Time for dictation's rules and delays, so that tests can move it by hand. Main thread only.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Runs `action` on the main thread after `seconds`, unless the handle is destroyed first.
    [[nodiscard]] virtual std::unique_ptr<ScheduledCall> after(double seconds, std::function<void()> action) = 0;
};

// The wall clock for dates and precise event-loop timers for the delays.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<ScheduledCall> after(double seconds, std::function<void()> action) override;
};

// A clock that stands still until `advance` moves it; due calls run in time order as it passes them.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), QTimeZone::UTC))
        : m_now(std::move(start))
    {}

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ScheduledCall> after(double seconds, std::function<void()> action) override;

    void advance(double seconds);
    int pendingCount() const { return int(m_pending->size()); }

private:
    struct Pending
    {
        QDateTime due;
        std::function<void()> action;
    };
    // Keyed by (due time in ms, order of scheduling); shared with the handles, which may outlive the clock.
    using Queue = std::map<std::pair<qint64, quint64>, Pending>;

    QDateTime m_now;
    std::shared_ptr<Queue> m_pending = std::make_shared<Queue>();
    quint64 m_order = 0;
};

} // namespace qelo::dictation
