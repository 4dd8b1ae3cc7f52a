#pragma once

#include <chrono>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"), or -1 when it cannot be read.
inline long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Resets the process's resident-set high-water mark, so the next peak is that of the work that follows.
inline void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
