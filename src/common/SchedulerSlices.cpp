#include "common/SchedulerSlices.h"

#include <sched.h>

namespace qelo::common {

namespace {

// The shortest slice the kernel grants a normal thread, in nanoseconds.
constexpr unsigned long long shortSlice = 100'000;

} // namespace

bool askForShortTimeSlices()
{
    // Read first, so the thread's policy and nice value are written back unchanged.
    sched_attr attributes{};
    if (sched_getattr(0, &attributes, sizeof attributes, 0) != 0)
        return false;
    if (attributes.sched_policy != SCHED_OTHER && attributes.sched_policy != SCHED_BATCH)
        return false;
    attributes.sched_runtime = shortSlice;
    if (sched_setattr(0, &attributes, 0) != 0)
        return false;
    // Kernels before 6.12 accept the request and ignore it.
    return sched_getattr(0, &attributes, sizeof attributes, 0) == 0 && attributes.sched_runtime == shortSlice;
}

} // namespace qelo::common
