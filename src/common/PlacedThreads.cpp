#include "common/PlacedThreads.h"

#include <cstdlib>

#include <omp.h>

namespace qelo::common {

namespace {

// Asked at every placement, so that a measurement can turn placement off and on again (OMP_PROC_BIND=false, which
// is also libgomp's own default).
bool userPlacedOpenMpThreads()
{
    return std::getenv("OMP_PROC_BIND") || std::getenv("OMP_PLACES") || std::getenv("GOMP_CPU_AFFINITY");
}

void keepOn(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

} // namespace

PlacedThreads::PlacedThreads(ProcessorBudget &budget, int threads, CallingThread callingThread)
    : m_budget(budget)
    , m_threads(threads)
{
    if (threads < 2 || userPlacedOpenMpThreads() || sched_getaffinity(0, sizeof m_before, &m_before) != 0)
        return;
    m_cpus = budget.claimCpus(threads);
    if (m_cpus.isEmpty())
        return;
    // Workers libgomp starts for this region take the calling thread's processors, still unplaced here.
#pragma omp parallel num_threads(threads)
    {
        const int index = omp_get_thread_num();
        if (index > 0 && index < m_cpus.size())
            keepOn(m_cpus[index]);
    }
    if (callingThread == CallingThread::placedNow)
        placeCallingThread();
}

PlacedThreads::~PlacedThreads()
{
    if (m_cpus.isEmpty())
        return;
#pragma omp parallel num_threads(m_threads)
    sched_setaffinity(0, sizeof m_before, &m_before);
    m_budget.releaseCpus(m_cpus);
}

void PlacedThreads::placeCallingThread()
{
    if (!m_cpus.isEmpty())
        keepOn(m_cpus.first());
}

} // namespace qelo::common
