/*
 * Gathers sample blocks under one lock until they are taken together.
 */
#include "audio/SampleBuffer.h"

#include <utility>

namespace qelo::audio {

void SampleBuffer::append(std::span<const float> block)
{
    std::lock_guard lock(m_lock);
    m_samples.insert(m_samples.end(), block.begin(), block.end());
}

void SampleBuffer::clear()
{
    std::lock_guard lock(m_lock);
    m_samples.clear();
}

std::vector<float> SampleBuffer::takeAll()
{
    std::lock_guard lock(m_lock);
    // Emptied under the same lock, so no block is taken twice.
    return std::exchange(m_samples, {});
}

} // namespace qelo::audio
