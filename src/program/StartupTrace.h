#pragma once

class QWidget;

namespace qelo::program {

// For the start-up benchmark: writes "qelo: first paint" to the error stream once `window` has painted for the
// first time.
void traceFirstPaint(QWidget *window);

} // namespace qelo::program
