#pragma once

#include <chrono>
#include <functional>

class QWidget;

namespace qelo::program {

// Runs `work` on the turn of the event loop after `window` has painted for the first time, so that the window is
// on screen before the work starts. A window that does not paint (on another workspace, say) holds the work back
// no longer than `atMost`; one that goes away lets it run on the next turn of the loop (none comes once the
// program's loop has ended); with no window the work runs now.
void afterFirstPaint(QWidget *window, std::function<void()> work,
                     std::chrono::milliseconds atMost = std::chrono::seconds(1));
// The same with no time limit: `work` runs only after a first paint.
void whenFirstPainted(QWidget *window, std::function<void()> work);

} // namespace qelo::program
