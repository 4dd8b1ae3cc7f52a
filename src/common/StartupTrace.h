#pragma once

namespace qelo::common {

// Where a start spends its time, for the start-up benchmark and for a developer: with QELO_TRACE_STARTUP set, each
// step writes "qelo: step <milliseconds since the process started> <step>" to the error stream (the first one also
// the load average). The process's start is known to the kernel's clock tick (10 ms); the steps after it to the
// microsecond. Nothing is written otherwise.
void traceStartupStep(const char *step);
bool tracingStartup();
double millisecondsSinceProcessStart();

} // namespace qelo::common
