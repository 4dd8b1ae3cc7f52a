#pragma once

#include <mutex>
#include <span>
#include <vector>

namespace qelo::audio {

// Samples collected on a capture thread and taken on the main thread. The lock is held only for the copy.
class SampleBuffer
{
public:
    void append(std::span<const float> block);
    void clear();
    std::vector<float> takeAll();

private:
    std::mutex m_lock;
    std::vector<float> m_samples;
};

} // namespace qelo::audio
