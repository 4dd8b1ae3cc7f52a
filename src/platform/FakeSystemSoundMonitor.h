#pragma once

#include "platform/SystemSoundMonitor.h"

#include <optional>
#include <span>

namespace qelo::platform {

// A system-sound monitor that tests drive by hand: it fails or succeeds as told and delivers the blocks it is
// given on the caller's thread.
class FakeSystemSoundMonitor final : public SystemSoundMonitor
{
public:
    explicit FakeSystemSoundMonitor(MonitorFormat format = {48000, 2}) : m_format(format) {}

    std::expected<MonitorFormat, MonitorError> start(BlockHandler handler) override;
    void stop() override;

    void failNextStart(MonitorError error) { m_nextFailure = error; }
    bool isRunning() const { return bool(m_handler); }
    int startCount() const { return m_startCount; }
    int stopCount() const { return m_stopCount; }
    // Hands interleaved frames to the running handler; does nothing when stopped.
    void deliver(std::span<const float> interleaved);

private:
    MonitorFormat m_format;
    std::optional<MonitorError> m_nextFailure;
    BlockHandler m_handler;
    int m_startCount = 0;
    int m_stopCount = 0;
};

} // namespace qelo::platform
