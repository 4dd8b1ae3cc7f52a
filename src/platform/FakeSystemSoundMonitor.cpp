/*
 * Stores a block handler, which doubles as the running state, and feeds it samples synchronously.
 */
#include "platform/FakeSystemSoundMonitor.h"

namespace qelo::platform {

std::expected<MonitorFormat, MonitorError> FakeSystemSoundMonitor::start(BlockHandler handler)
{
    // A restart counts as a stop, and the old handler is gone even when this start fails.
    stop();
    if (m_nextFailure) {
        const MonitorError error = *m_nextFailure;
        m_nextFailure.reset();
        return std::unexpected(error);
    }
    ++m_startCount;
    m_handler = std::move(handler);
    return m_format;
}

void FakeSystemSoundMonitor::stop()
{
    if (m_handler)
        ++m_stopCount;
    m_handler = {};
}

void FakeSystemSoundMonitor::deliver(std::span<const float> interleaved)
{
    // The handler takes frames: 960 floats in 2 channels are 480.
    if (m_handler && m_format.channelCount > 0)
        m_handler(interleaved.data(), int(interleaved.size()) / m_format.channelCount);
}

} // namespace qelo::platform
