#include "common/StartupTrace.h"

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include <unistd.h>

namespace qelo::common {

namespace {

// Seconds since boot when this process started, from the kernel's record of it.
double processStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Field 22 of the file, the start time in clock ticks, is the 20th after the name.
    return fields.size() > 19 ? fields.at(19).toDouble() / double(sysconf(_SC_CLK_TCK)) : 0;
}

} // namespace

bool tracingStartup()
{
    static const bool on = qEnvironmentVariableIsSet("QELO_TRACE_STARTUP");
    return on;
}

double millisecondsSinceProcessStart()
{
    static const double start = processStart();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - start) * 1000;
}

void traceStartupStep(const char *step)
{
    if (!tracingStartup())
        return;
    static bool first = true;
    if (std::exchange(first, false)) {
        double load = 0;
        if (getloadavg(&load, 1) == 1)
            std::fprintf(stderr, "qelo: load %.2f\n", load);
    }
    std::fprintf(stderr, "qelo: step %.1f %s\n", millisecondsSinceProcessStart(), step);
    std::fflush(stderr);
}

} // namespace qelo::common
