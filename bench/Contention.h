#pragma once

#include "common/ProcessorBudget.h"
#include "common/SchedulerSlices.h"

#include <csignal>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// How the figures' threads were scheduled, for a report read on another machine.
inline const char *timeSlicesNote(bool shortSlicesTaken)
{
    return shortSlicesTaken ? "our threads on short time slices"
                            : "our threads on the scheduler's own time slices (this kernel keeps no shorter ones)";
}

// Busy processes that hold the machine while a measurement runs, one per core this process may use, as other
// programs on a busy desktop would: each spins on its own and shares nothing. They share this process's
// scheduling group; QELO_BENCH_OTHER_SESSION=1 starts each in a session of its own, so that under the kernel's
// autogroup scheduling they weigh against this process as another program's group does.
class Contention
{
public:
    Contention() = default;
    Contention(const Contention &) = delete;
    Contention &operator=(const Contention &) = delete;
    ~Contention() { stop(); }

    // QELO_BENCH_BUSY sets another count, to measure a machine only partly busy.
    static int processes()
    {
        const int configured = qEnvironmentVariableIntValue("QELO_BENCH_BUSY");
        return configured > 0 ? configured : qelo::common::ProcessorLimits::read().usableCores();
    }

    // Whether busy processes start in sessions of their own unless told (QELO_BENCH_OTHER_SESSION).
    static bool ownSessions() { return qEnvironmentVariableIntValue("QELO_BENCH_OTHER_SESSION") != 0; }

    // `count` busy processes, by default processes(), each in a session of its own when `inOwnSessions`.
    void start(int count = processes(), bool inOwnSessions = ownSessions())
    {
        for (int i = count; i > 0; --i) {
            const pid_t child = fork();
            if (child == 0) {
                // Gone with the benchmark, however it ends.
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (inOwnSessions)
                    setsid();
                // Other programs run with the scheduler's own slices, not the short ones ours inherit.
                qelo::common::useDefaultTimeSlices();
                for (volatile unsigned long spin = 0;; spin = spin + 1) {
                }
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }

    void stop()
    {
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
        m_children.clear();
    }

private:
    std::vector<pid_t> m_children;
};

} // namespace bench
