#pragma once

#include <span>
#include <vector>

namespace qelo::audio {

// The sum of two canonical sample arrays, as long as the longer, each sample limited to -1…1.
std::vector<float> mixSamples(std::span<const float> first, std::span<const float> second);

// Loudness of a block on a 0…1 scale, linear in decibels: -50 dBFS or quieter is 0, full scale is 1.
float blockLevel(std::span<const float> samples);

} // namespace qelo::audio
