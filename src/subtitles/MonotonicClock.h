#pragma once

#include <chrono>

namespace qelo::subtitles {

// Seconds on the steady clock: the default time source of the models' coalescing and hold-off rules.
inline double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace qelo::subtitles
