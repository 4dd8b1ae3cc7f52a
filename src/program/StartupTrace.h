#pragma once

class QWidget;

namespace qelo::program {

// For the start-up benchmark and a developer, with QELO_TRACE_STARTUP set (common/StartupTrace.h traces the steps
// before it): writes "qelo: first paint <milliseconds since the process started>" to the error stream once
// `window` has painted for the first time.
void traceFirstPaint(QWidget *window);

} // namespace qelo::program
