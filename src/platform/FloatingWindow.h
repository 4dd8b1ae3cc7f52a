#pragma once

#include <QRegion>

class QWindow;

namespace qelo::platform {

// What a floating panel needs of an X11 desktop. Off X11 (tests on the offscreen platform) each call does
// nothing and hasCompositor() answers false.

// Marks `window` (created, not yet shown) as a panel on every desktop, kept out of the task bar and pager.
void markFloatingPanel(QWindow *window);
// Lets only `region` (window coordinates) take pointer input: clicks elsewhere reach the window below.
void setInputRegion(QWindow *window, const QRegion &region);
// Whether a compositing manager runs on the default screen, so that translucent windows blend.
bool hasCompositor();

} // namespace qelo::platform
