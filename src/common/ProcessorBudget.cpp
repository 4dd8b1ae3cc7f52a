#include "common/ProcessorBudget.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cmath>

#include <sched.h>
#include <unistd.h>

namespace qelo::common {

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// One level's limit: cgroup v2's "quota period" in cpu.max, or v1's two files.
std::optional<double> quotaOfGroup(const QString &group)
{
    const QStringList max = readText(group + QStringLiteral("/cpu.max")).split(u' ', Qt::SkipEmptyParts);
    if (max.size() == 2 && max[0] != QLatin1StringView("max")) {
        const double quota = max[0].toDouble();
        const double period = max[1].toDouble();
        if (quota > 0 && period > 0)
            return quota / period;
    }
    const double quota = readText(group + QStringLiteral("/cpu.cfs_quota_us")).toDouble();
    const double period = readText(group + QStringLiteral("/cpu.cfs_period_us")).toDouble();
    if (quota > 0 && period > 0)
        return quota / period;
    return std::nullopt;
}

} // namespace

QList<int> parseCpuList(const QString &text)
{
    QList<int> cpus;
    for (const QString &part : text.trimmed().split(u',', Qt::SkipEmptyParts)) {
        const QStringList bounds = part.trimmed().split(u'-');
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.value(0).toInt(&firstOk);
        const int last = bounds.size() == 2 ? bounds[1].toInt(&lastOk) : first;
        if (!firstOk || (bounds.size() == 2 && !lastOk) || bounds.size() > 2 || last < first)
            continue;
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.append(cpu);
    }
    return cpus;
}

QList<int> affinityCpus()
{
    for (int size = 1024; size <= 65536; size *= 2) {
        cpu_set_t *set = CPU_ALLOC(size);
        const size_t bytes = CPU_ALLOC_SIZE(size);
        if (sched_getaffinity(0, bytes, set) == 0) {
            QList<int> cpus;
            for (int cpu = 0; cpu < size; ++cpu) {
                if (CPU_ISSET_S(cpu, bytes, set))
                    cpus.append(cpu);
            }
            CPU_FREE(set);
            return cpus;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            break;
    }
    return {0};
}

std::optional<double> cgroupQuota(const QString &cgroupFile, const QString &cgroupRoot)
{
    std::optional<double> tightest;
    const auto consider = [&tightest](std::optional<double> quota) {
        if (quota && (!tightest || *quota < *tightest))
            tightest = quota;
    };
    for (const QString &line : cgroupFile.split(u'\n', Qt::SkipEmptyParts)) {
        // "hierarchy:controllers:path"; cgroup v2 has hierarchy 0 and no controllers.
        const QStringList fields = line.split(u':');
        if (fields.size() < 3)
            continue;
        const QString path = fields.mid(2).join(u':');
        const QStringList controllers = fields[1].split(u',', Qt::SkipEmptyParts);
        QString root = cgroupRoot;
        if (!controllers.isEmpty()) {
            if (!controllers.contains(QLatin1StringView("cpu")))
                continue;
            root = cgroupRoot + u'/' + fields[1];
        }
        QString group = root;
        consider(quotaOfGroup(group));
        for (const QString &step : path.split(u'/', Qt::SkipEmptyParts)) {
            group += u'/' + step;
            consider(quotaOfGroup(group));
        }
    }
    return tightest;
}

QList<int> oneCpuPerCore(const QList<int> &cpus, const QString &sysCpuFolder)
{
    QSet<QString> cores;
    QList<int> firsts;
    for (const int cpu : cpus) {
        const QString topology = QStringLiteral("%1/cpu%2/topology/").arg(sysCpuFolder).arg(cpu);
        const QString package = readText(topology + QStringLiteral("physical_package_id"));
        const QList<int> siblings = parseCpuList(readText(topology + QStringLiteral("thread_siblings_list")));
        // A processor whose siblings are unknown counts as a core of its own.
        const int firstSibling = siblings.isEmpty() ? cpu : *std::ranges::min_element(siblings);
        const QString core = package + u':' + QString::number(firstSibling);
        if (!cores.contains(core)) {
            cores.insert(core);
            firsts.append(cpu);
        }
    }
    return firsts;
}

int ProcessorLimits::usableCores() const
{
    int cores = std::max(1, int(std::min(coreCpus.size(), allowedCpus.size())));
    if (quota)
        cores = std::min(cores, std::max(1, int(std::floor(*quota + 1e-6))));
    return cores;
}

ProcessorLimits ProcessorLimits::read(const QString &procFolder, const QString &sysFolder)
{
    ProcessorLimits limits;
    limits.allowedCpus = affinityCpus();
    limits.coreCpus = oneCpuPerCore(limits.allowedCpus, sysFolder + QStringLiteral("/devices/system/cpu"));
    limits.quota = cgroupQuota(readText(procFolder + QStringLiteral("/self/cgroup")),
                               sysFolder + QStringLiteral("/fs/cgroup"));
    return limits;
}

int runnableElsewhere(const QString &procFolder)
{
    int runnable = 0;
    for (const QString &line : readText(procFolder + QStringLiteral("/stat")).split(u'\n')) {
        if (line.startsWith(QLatin1StringView("procs_running ")))
            runnable = line.mid(14).trimmed().toInt();
    }
    // A task's state follows its name, which may itself hold spaces and parentheses.
    const QDir tasks(procFolder + QStringLiteral("/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = readText(tasks.filePath(task) + QStringLiteral("/stat"));
        const qsizetype nameEnd = stat.lastIndexOf(u')');
        if (nameEnd >= 0 && stat.mid(nameEnd + 1).trimmed().startsWith(u'R'))
            --runnable;
    }
    return std::max(0, runnable);
}

ProcessorBudget::ProcessorBudget(int usableCores, int cap, std::function<int()> busyElsewhere,
                                 const QList<int> &coreCpus)
    : m_usableCores(std::max(1, usableCores))
    , m_cap(std::max(1, cap))
    , m_busyElsewhere(std::move(busyElsewhere))
    , m_coreCpus(coreCpus)
    , m_claims(coreCpus.size(), 0)
{
}

ProcessorBudget &ProcessorBudget::shared()
{
    static ProcessorBudget budget = [] {
        const ProcessorLimits limits = ProcessorLimits::read();
        // The kernel counts runnable tasks for the whole machine, which tells of this process's processors only
        // when it may use them all.
        std::function<int()> busyElsewhere;
        if (!limits.quota && limits.allowedCpus.size() >= sysconf(_SC_NPROCESSORS_ONLN))
            busyElsewhere = [] { return runnableElsewhere(); };
        return ProcessorBudget(limits.usableCores(), threadCap, std::move(busyElsewhere), limits.coreCpus);
    }();
    return budget;
}

QList<int> ProcessorBudget::claimCpus(int count)
{
    const std::lock_guard lock(m_mutex);
    QList<int> claimed;
    if (m_coreCpus.isEmpty())
        return claimed;
    for (int i = 0; i < count; ++i) {
        // The least held core, the first of equals; more threads than cores go round again.
        const auto least = std::ranges::min_element(m_claims);
        ++*least;
        claimed.append(m_coreCpus[least - m_claims.begin()]);
    }
    return claimed;
}

void ProcessorBudget::releaseCpus(const QList<int> &cpus)
{
    const std::lock_guard lock(m_mutex);
    for (const int cpu : cpus) {
        const qsizetype index = m_coreCpus.indexOf(cpu);
        if (index >= 0 && m_claims[index] > 0)
            --m_claims[index];
    }
}

int ProcessorBudget::threadsForOneRun() const
{
    return std::min(m_usableCores, m_cap);
}

int ProcessorBudget::coresPerRun(int cores) const
{
    const std::lock_guard lock(m_mutex);
    return std::max(1, cores / std::max(1, m_runs));
}

ProcessorBudget::Share::Share(ProcessorBudget &budget)
    : m_budget(budget)
{
    const std::lock_guard lock(m_budget.m_mutex);
    ++m_budget.m_runs;
}

ProcessorBudget::Share::~Share()
{
    const std::lock_guard lock(m_budget.m_mutex);
    --m_budget.m_runs;
}

int ProcessorBudget::Share::threads() const
{
    // Each thread is kept on a core of its own (PlacedThreads), and a thread on a core another program keeps busy
    // holds every barrier up. Measured with bench_recognition on 8 cores, a 5 s dictation, 1.4-1.8 s quiet on six
    // threads: beside 3 or 4 busy programs 1.7-2.6 s on the idle cores and 3.0-4.4 s on six; beside 6, 7 or 8 busy
    // programs of this process's own session, 3.4-4.9 s on six and 7-10 s on one. With fewer idle cores than that
    // the machine is crowded: see crowdedThreads.
    const int busy = m_budget.m_busyElsewhere ? m_budget.m_busyElsewhere() : 0;
    const int idleCores = std::max(0, m_budget.m_usableCores - busy);
    const int onIdleCores = std::min(m_budget.coresPerRun(idleCores), m_budget.m_cap);
    const int onAllCores = std::min(m_budget.coresPerRun(m_budget.m_usableCores), m_budget.m_cap);
    if (onIdleCores * 2 >= onAllCores)
        return onIdleCores;
    return std::min(onAllCores, m_budget.coresPerRun(crowdedThreads));
}

int ProcessorBudget::Share::cores() const
{
    return m_budget.coresPerRun(m_budget.m_usableCores);
}

} // namespace qelo::common
