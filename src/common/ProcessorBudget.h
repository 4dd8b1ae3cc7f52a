#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace qelo::common {

// What this process may use of the machine's processors.
struct ProcessorLimits
{
    // The processors the scheduler lets this process run on.
    QList<int> allowedCpus;
    // One of those processors for each physical core they sit on (hyper-thread siblings share one), in order.
    QList<int> coreCpus;
    // The control group's processor quota, in processors (cpu.max quota ÷ period); none when unlimited.
    std::optional<double> quota;

    // The cores worth giving compute threads to: the physical cores, fewer when the quota allows less time.
    int usableCores() const;

    // The limits as the kernel reports them, read from the given proc and sys folders (tests give their own).
    static ProcessorLimits read(const QString &procFolder = QStringLiteral("/proc"),
                                const QString &sysFolder = QStringLiteral("/sys"));
};

// Parses a processor list as sysfs and cgroup files write it ("0-3,8,10-11").
QList<int> parseCpuList(const QString &text);

// The processors the calling thread may run on.
QList<int> affinityCpus();

// The tightest processor quota on the way from the control-group root down to this process's group, in
// processors; none when no level limits it. `cgroupFile` is the text of /proc/self/cgroup.
std::optional<double> cgroupQuota(const QString &cgroupFile, const QString &cgroupRoot);

// The first of the given processors on each physical core, from each processor's thread siblings in sysfs.
QList<int> oneCpuPerCore(const QList<int> &cpus, const QString &sysCpuFolder);

// How many tasks of other processes are ready to run right now, machine-wide: the kernel's count of runnable
// tasks less this process's own running threads. Read from the given proc folder (tests give their own).
int runnableElsewhere(const QString &procFolder = QStringLiteral("/proc"));

// Where every engine (Whisper, llama.cpp, ONNX Runtime) takes its compute threads from. A recognition, a
// generation or a diarization takes a share for as long as it runs; shares divide the usable cores between the
// runs that overlap (a dictation during a file job), so that together they never ask for more threads than the
// process has cores, and no run takes more than `threadCap`: ggml's and ONNX Runtime's threads meet at a barrier
// after every operation, so past a point each extra thread adds waiting more than speed, and a desktop keeps a
// couple of cores for the window, the sound and the user's other programs. A run keeps to the cores other programs
// leave idle while there are enough of them (see Share::threads()), and the budget hands out the cores its threads
// are kept on (PlacedThreads), different ones to runs side by side.
class ProcessorBudget
{
public:
    // Measured with bench_whisper on 8 cores (QELO_BENCH_THREADS): 8 s of speech took 9.1 s on 2 threads, 4.9-6.1
    // on 4, 3.9-4.2 on 6 and 3.5-3.6 on 8 on a quiet machine, and 11.4-12.9 s on 4, 8.8-11.1 on 6 and 9.3-10.5
    // on 8 with every core held by another busy process; 6 is as fast as 8 when the machine is busy.
    static constexpr int threadCap = 6;

    // What a run takes when other programs leave fewer idle cores than half of what it would take on a free
    // machine, however many of them wait for a processor beyond that. This process is one group to the kernel's
    // scheduler (its session's autogroup, or its control group), weighed against each other program's group as one,
    // and its weight is split between the processors its threads run on: n threads on cores other programs keep
    // busy get about 1 / (1 + n) of a core each, and every barrier waits for the one whose turn is furthest away.
    // Measured with bench_whisper's threadsAndPlacement (3 s of speech, a model of Whisper tiny's sizes, busy
    // processes each in a session of its own, every count placed and not placed, taking turns; 8 cores shared with
    // other developers' builds), seconds of one recognition, placed:
    //
    //   other programs' runnable tasks a core   1 thread   2 threads   4 threads   6 threads
    //   ~3   (load 26-35)                       3.1-4.2    4.1-4.2     7.8-9.6     8.6-16.5
    //   ~4.4 (load 27-40)                       6.7-9.2    10.1-11.5   12.3-16.8   19.4 to over 30
    //   ~5.4 (load 36-45)                       8.6-18.2   17.8-18.3   over 30     over 30
    //   ~7.5 (load 50-64)                       21.5-30    29.3-30     over 30     over 30
    //
    // One thread was the fastest there. Busy programs in this process's own session, though, weigh as one of its
    // threads each, and beside one such program a core one thread took twice as long as six (see threads()). Two
    // threads kept within 1.6 times of one here, where six took up to five times as long.
    static constexpr int crowdedThreads = 2;

    // `busyElsewhere` answers how many cores other programs are using right now; none means the cores are free.
    // `coreCpus` are the processors compute threads may be kept on, one per physical core; without them none is.
    explicit ProcessorBudget(int usableCores, int cap = threadCap, std::function<int()> busyElsewhere = {},
                             const QList<int> &coreCpus = {});

    // The one budget of this process, sized from the kernel's limits when first asked.
    static ProcessorBudget &shared();

    // Threads for one run when it is the only one; what a session that cannot change its count later is given.
    int threadsForOneRun() const;

    // One run's claim on the budget, held for as long as the run lasts.
    class Share
    {
    public:
        explicit Share(ProcessorBudget &budget);
        ~Share();
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

        // This run's threads now: its part of the cores other programs leave idle, while that is at least half of
        // its part of all of them; otherwise, on a crowded machine, its part of `crowdedThreads`. Parts are the
        // cores divided between the runs holding a share, at least one and at most the cap. Asked again before each
        // piece of work, so a run gives up cores when another one starts or the machine fills.
        int threads() const;
        // This run's cores for work split into independent single-threaded pieces, which never wait for each
        // other and so are not held to the cap: the usable cores divided between the runs, at least one.
        int cores() const;

    private:
        ProcessorBudget &m_budget;
    };

    int usableCores() const { return m_usableCores; }

    // Processors for `count` threads of one run, one per core and, while cores are left, none another run holds;
    // empty when the budget knows no processors. Given back with releaseCpus().
    QList<int> claimCpus(int count);
    void releaseCpus(const QList<int> &cpus);

private:
    // The given cores divided between the runs holding a share, at least one.
    int coresPerRun(int cores) const;

    int m_usableCores;
    int m_cap;
    std::function<int()> m_busyElsewhere;
    mutable std::mutex m_mutex;
    int m_runs = 0;
    QList<int> m_coreCpus;
    // How many claims hold each of m_coreCpus.
    QList<int> m_claims;
};

} // namespace qelo::common
