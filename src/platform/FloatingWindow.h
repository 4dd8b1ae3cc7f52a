#pragma once

#include <QRegion>
#include <Qt>

class QWindow;

namespace qelo::platform {

// What a floating panel needs of an X11 desktop. Off X11 (tests on the offscreen platform) each call does
// nothing and hasCompositor() answers false.

// The window flags a floating panel needs beyond its own in this session. Under a Wayland desktop the X window
// manager is the compositor's: it places X windows itself (sway centres them) and stacks them among its Wayland
// windows as it sees fit (sway keeps no X window above a floating Wayland one). A window that bypasses the window
// manager keeps the place the program gives it, stays above the desktop's windows and is never given the focus;
// sway, KWin and mutter all show such windows as they are. On an X11 desktop the window manager keeps the panel
// above and on every desktop from the marks below, and the panel stays its to manage.
Qt::WindowFlags floatingPanelFlags();

// Marks `window` (created, not yet shown) as a panel on every desktop, kept out of the task bar and pager.
void markFloatingPanel(QWindow *window);
// Lets only `region` (window coordinates) take pointer input: clicks elsewhere reach the window below.
void setInputRegion(QWindow *window, const QRegion &region);
// Whether a compositing manager runs on the default screen, so that translucent windows blend.
bool hasCompositor();

} // namespace qelo::platform
