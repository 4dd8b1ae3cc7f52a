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
// programs on a busy desktop would: each spins on its own and shares nothing. Where they are placed decides how
// the kernel weighs them against this process. With autogroup scheduling (sched_autogroup_enabled) every session
// is one group, and groups, not threads, share the processors equally:
// - thisSession: in this process's session, so in its group: each weighs as much as one of its threads (as with
//   autogroup off, or tasks all in one control group);
// - eachOwnSession: each in a session of its own, each weighing as much as this whole process, as many separate
//   programs started from their own terminals would (QELO_BENCH_OTHER_SESSION=1 makes it the default);
// - oneOtherSession: all in one other session, weighing together as much as this process, as a parallel build
//   started from a terminal does (or one application's scope under systemd).
class Contention
{
public:
    enum class Placement { thisSession, eachOwnSession, oneOtherSession };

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

    // Where busy processes go unless told (QELO_BENCH_OTHER_SESSION).
    static Placement placement()
    {
        return qEnvironmentVariableIntValue("QELO_BENCH_OTHER_SESSION") != 0 ? Placement::eachOwnSession
                                                                              : Placement::thisSession;
    }

    static const char *name(Placement placement)
    {
        switch (placement) {
        case Placement::thisSession: return "this session";
        case Placement::eachOwnSession: return "each its own session";
        case Placement::oneOtherSession: return "one other session";
        }
        return "";
    }

    // `count` busy processes, by default processes(), placed as `where` says.
    void start(int count = processes(), Placement where = placement())
    {
        if (count <= 0)
            return;
        if (where == Placement::oneOtherSession) {
            // A session leader that starts the others in its session and spins too; they all go with it.
            const pid_t leader = fork();
            if (leader == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                setsid();
                for (int i = count - 1; i > 0; --i) {
                    if (fork() == 0)
                        spin();
                }
                spin();
            }
            if (leader > 0) {
                m_children.push_back(leader);
                m_groups.push_back(leader);
            }
            return;
        }
        for (int i = count; i > 0; --i) {
            const pid_t child = fork();
            if (child == 0) {
                if (where == Placement::eachOwnSession)
                    setsid();
                spin();
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }

    void stop()
    {
        // A session leader's process group holds the processes it started.
        for (const pid_t group : m_groups)
            kill(-group, SIGKILL);
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
        m_children.clear();
        m_groups.clear();
    }

private:
    // Gone with its parent, however that ends; on the scheduler's own time slices, as other programs are, not
    // the short ones ours inherit.
    [[noreturn]] static void spin()
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        qelo::common::useDefaultTimeSlices();
        for (volatile unsigned long spin = 0;; spin = spin + 1) {
        }
    }

    std::vector<pid_t> m_children;
    std::vector<pid_t> m_groups;
};

} // namespace bench
