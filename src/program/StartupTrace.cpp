/*
 * Waits for the window's first paint when tracing is on, then prints the elapsed time and flushes
 * it at once.
 */
#include "program/StartupTrace.h"

#include "common/StartupTrace.h"
#include "program/FirstPaint.h"

#include <cstdio>

namespace qelo::program {

void traceFirstPaint(QWidget *window)
{
    if (!common::tracingStartup())
        return;
    whenFirstPainted(window, [] {
        std::fprintf(stderr, "qelo: first paint %.1f\n", common::millisecondsSinceProcessStart());
        std::fflush(stderr);
    });
}

} // namespace qelo::program
