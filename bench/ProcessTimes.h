#pragma once

#include <sys/resource.h>

#include <fstream>

namespace bench {

// Processor seconds (user and system) spent by every thread of this process, or by its children that have
// ended and been waited for. On a machine busy with other work the wall clock says more about the others than
// about the work measured; the processor time of a single-threaded run does not.
inline double processorSeconds(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double childrenProcessorSeconds()
{
    return processorSeconds(RUSAGE_CHILDREN);
}

// The machine's load over the last minute (runnable threads, all processes), or -1 when it cannot be read: a
// comparison of timings means little without the load it was measured under.
inline double machineLoad()
{
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return file ? load : -1;
}

} // namespace bench
