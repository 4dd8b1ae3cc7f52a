#include "common/SchedulerSlices.h"

#include <sched.h>

namespace qelo::common {

namespace {

// The shortest slice the kernel grants a normal thread, in nanoseconds.
constexpr unsigned long long shortSlice = 100'000;

// Sets the calling thread's slice (0: the scheduler's own) and answers whether the kernel reports it back. Kernels
// before 6.12 accept the request and ignore it. Real-time and deadline threads are left as they are.
bool setTimeSlice(unsigned long long nanoseconds)
{
    // Read first, so the thread's policy and nice value are written back unchanged.
    sched_attr attributes{};
    if (sched_getattr(0, &attributes, sizeof attributes, 0) != 0)
        return false;
    if (attributes.sched_policy != SCHED_OTHER && attributes.sched_policy != SCHED_BATCH)
        return false;
    attributes.sched_runtime = nanoseconds;
    if (sched_setattr(0, &attributes, 0) != 0)
        return false;
    return nanoseconds == 0
        || (sched_getattr(0, &attributes, sizeof attributes, 0) == 0 && attributes.sched_runtime == nanoseconds);
}

} // namespace

bool askForShortTimeSlices()
{
    return setTimeSlice(shortSlice);
}

void useDefaultTimeSlices()
{
    setTimeSlice(0);
}

} // namespace qelo::common
