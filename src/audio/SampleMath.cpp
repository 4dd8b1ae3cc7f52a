/*
 * Adds two sample blocks into one and turns a block into a meter level, keeping no state between
 * calls.
 */
#include "audio/SampleMath.h"

#include <algorithm>
#include <cmath>

namespace qelo::audio {

std::vector<float> mixSamples(std::span<const float> first, std::span<const float> second)
{
    std::vector<float> mixed(std::max(first.size(), second.size()));
    for (size_t i = 0; i < mixed.size(); ++i) {
        const float a = i < first.size() ? first[i] : 0.0f;
        const float b = i < second.size() ? second[i] : 0.0f;
        mixed[i] = std::clamp(a + b, -1.0f, 1.0f);
    }
    return mixed;
}

float blockLevel(std::span<const float> samples)
{
    if (samples.empty())
        return 0.0f;
    float sumOfSquares = 0.0f;
    for (const float sample : samples)
        sumOfSquares += sample * sample;
    const float meanSquare = sumOfSquares / float(samples.size());
    // Written as a negation so that a NaN mean also gives 0, and log10 never gets 0.
    if (!(meanSquare > 0.0f))
        return 0.0f;
    // An RMS of 0.1 is -20 dB, which gives (-20 + 50) / 50 = 0.6.
    const float level = std::min((20.0f * std::log10(std::sqrt(meanSquare)) + 50.0f) / 50.0f, 1.0f);
    return level >= 0.0f ? level : 0.0f;
}

} // namespace qelo::audio
