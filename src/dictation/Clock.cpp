/*
 * Runs delayed calls in two ways: through Qt's event loop, or from an ordered queue that moves
 * only inside advance(). Either way the caller must keep the returned handle, since destroying it
 * before the due time stops the action from running. Both round seconds to whole milliseconds and
 * treat a negative delay as zero.
 */
#include "dictation/Clock.h"

#include <QTimer>

#include <cmath>

namespace qelo::dictation {

namespace {

// The timer fires on the event loop; a destroyed handle only disarms it, so a call may drop its own handle.
class TimerCall final : public ScheduledCall
{
public:
    TimerCall(double seconds, std::function<void()> action)
    {
        const auto delay = std::chrono::milliseconds(qint64(std::llround(std::max(0.0, seconds) * 1000)));
        // The lambda holds its own reference to the flag, so it can still read it after the handle
        // is gone.
        QTimer::singleShot(delay, Qt::PreciseTimer, [armed = m_armed, action = std::move(action)] {
            if (*armed)
                action();
        });
    }
    ~TimerCall() override { *m_armed = false; }

private:
    std::shared_ptr<bool> m_armed = std::make_shared<bool>(true);
};

template <typename Queue>
class ManualCall final : public ScheduledCall
{
public:
    ManualCall(std::weak_ptr<Queue> queue, typename Queue::key_type key) : m_queue(std::move(queue)), m_key(key) {}
    ~ManualCall() override
    {
        if (auto queue = m_queue.lock())
            queue->erase(m_key);
    }

private:
    std::weak_ptr<Queue> m_queue;
    typename Queue::key_type m_key;
};

} // namespace

std::unique_ptr<ScheduledCall> SystemClock::after(double seconds, std::function<void()> action)
{
    return std::make_unique<TimerCall>(seconds, std::move(action));
}

std::unique_ptr<ScheduledCall> ManualClock::after(double seconds, std::function<void()> action)
{
    const QDateTime due = m_now.addMSecs(std::llround(std::max(0.0, seconds) * 1000));
    const auto key = std::make_pair(due.toMSecsSinceEpoch(), m_order++);
    m_pending->emplace(key, Pending{due, std::move(action)});
    return std::make_unique<ManualCall<Queue>>(m_pending, key);
}

void ManualClock::advance(double seconds)
{
    const QDateTime end = m_now.addMSecs(std::llround(seconds * 1000));
    // The front is read afresh each round, so a call scheduled by an action also runs if it falls
    // due before `end`: in advance(5), an action at 2 s that asks for 1 s more runs again at 3 s.
    while (!m_pending->empty() && m_pending->begin()->second.due <= end) {
        // Taken out before it runs, so an action that destroys its own handle erases nothing and
        // does not destroy itself.
        auto node = m_pending->extract(m_pending->begin());
        m_now = std::max(m_now, node.mapped().due);
        node.mapped().action();
    }
    m_now = end;
}

} // namespace qelo::dictation
