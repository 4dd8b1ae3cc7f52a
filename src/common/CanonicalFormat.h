#pragma once

namespace qelo::common {

// What every speech engine hears: 16 kHz, one channel, 32-bit float samples.
inline constexpr int kCanonicalSampleRate = 16000;
inline constexpr int kCanonicalChannelCount = 1;

} // namespace qelo::common
