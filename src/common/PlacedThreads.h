#pragma once

#include "common/ProcessorBudget.h"

#include <QList>

#include <sched.h>

namespace qelo::common {

// ggml runs a computation on the thread that asks for it and on OpenMP workers that belong to that thread, and
// they all meet at a barrier after every operation. Left to the scheduler, those threads pile up on the same
// processor whenever the machine is partly busy: a thread that wakes from a barrier is put on an idle processor
// if there is one, or beside the thread that woke it, so with one core idle all of them end up on it and each
// barrier waits for threads that take turns there. 8 s of speech on three threads beside 7 busy programs took
// 32-40 s that way, and 5.2-5.4 s with each thread kept on a core of its own; six threads so kept took 3.0 s beside
// 7 or 8 busy programs, where one thread took 6.1 s.
//
// For as long as it lives, keeps the calling thread and the workers of its next `threads`-wide OpenMP parallel
// regions on one processor each, on cores the budget hands out so that runs side by side do not share them. libgomp
// gives every parallel region of one thread the same workers in the same order, so the region this starts places
// the ones ggml's next regions run on. Threads go back to the processors they had when it ends. Nothing is placed
// for a single thread, which meets no barrier, when the budget knows no cores, or when the user placed OpenMP's
// threads (OMP_PROC_BIND, OMP_PLACES, GOMP_CPU_AFFINITY); OMP_PROC_BIND=false so turns placement off, which is how
// bench_whisper's threadsAndPlacement measures it. On a crowded machine not placing is worse still: 3 s of speech on
// 2 threads took 17-30 s not placed against 4-18 s placed, on 4 or 6 threads over 30 s against 9-30 s, with
// other programs' runnable tasks at 2.6-5 a core.
class PlacedThreads
{
public:
    // When the calling thread itself is kept on its core. Threads it starts of its own inherit its processors:
    // whisper.cpp computes a recording's spectrogram on as many plain threads before its first window, which
    // placed with it would all share its one core.
    enum class CallingThread { placedNow, placedLater };

    PlacedThreads(ProcessorBudget &budget, int threads, CallingThread callingThread = CallingThread::placedNow);
    ~PlacedThreads();
    PlacedThreads(const PlacedThreads &) = delete;
    PlacedThreads &operator=(const PlacedThreads &) = delete;

    // Keeps the calling thread, which must be the one that made this, on its core from now on (placedLater);
    // asking again changes nothing.
    void placeCallingThread();

    // The processor of each thread, in OpenMP's thread numbers; empty when nothing was placed.
    const QList<int> &cpus() const { return m_cpus; }

private:
    ProcessorBudget &m_budget;
    int m_threads;
    QList<int> m_cpus;
    cpu_set_t m_before;
};

} // namespace qelo::common
