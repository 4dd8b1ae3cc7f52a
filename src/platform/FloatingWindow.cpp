/*
 * Sets a panel's window manager properties and input shape, and looks for a compositor, through
 * Xlib on the connection Qt already holds. These three calls start from x11Display() and return
 * early when it is null. floatingPanelFlags() needs no connection: it goes by the platform name
 * and the session.
 */
#include "platform/FloatingWindow.h"

#include "platform/DisplayServer.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace qelo::platform {

namespace {

Display *x11Display()
{
    // Qt owns this connection, so callers must not close it.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}

} // namespace

Qt::WindowFlags floatingPanelFlags()
{
    if (QGuiApplication::platformName() == u"xcb" && sessionDisplayServer() == DisplayServer::wayland)
        return Qt::BypassWindowManagerHint;
    return {};
}

void markFloatingPanel(QWindow *window)
{
    Display *display = x11Display();
    if (!display || !window)
        return;
    // winId() creates the native window if there is none yet, so the properties have something to
    // hang on.
    const Window id = Window(window->winId());
    // The window manager reads these when the window is mapped; Qt keeps states it does not manage itself.
    const Atom states[] = {atom(display, "_NET_WM_STATE_STICKY"), atom(display, "_NET_WM_STATE_SKIP_TASKBAR"),
                           atom(display, "_NET_WM_STATE_SKIP_PAGER"), atom(display, "_NET_WM_STATE_ABOVE")};
    XChangeProperty(display, id, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states), int(std::size(states)));
    // Format 32 makes Xlib read an array of long, which is 64 bits wide on 64-bit Linux; a 32-bit
    // integer here would be read past its end.
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(display, id, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    XFlush(display);
}

void setInputRegion(QWindow *window, const QRegion &region)
{
    Display *display = x11Display();
    if (!display || !window)
        return;
    int event = 0;
    int error = 0;
    if (!XShapeQueryExtension(display, &event, &error)) {
        window->setMask(region);
        return;
    }
    // Input shapes are in device pixels.
    const qreal ratio = window->devicePixelRatio();
    std::vector<XRectangle> rectangles;
    for (const QRect &r : region) {
        // At a ratio of 1.5, a 100 by 40 rectangle at (10, 20) becomes 150 by 60 at (15, 30).
        const QRect scaled(QPoint(qRound(r.x() * ratio), qRound(r.y() * ratio)),
                           QSize(qRound(r.width() * ratio), qRound(r.height() * ratio)));
        rectangles.push_back({short(scaled.x()), short(scaled.y()), (unsigned short)(scaled.width()),
                              (unsigned short)(scaled.height())});
    }
    // ShapeSet replaces the earlier region, so an empty one lets every click through. ShapeInput
    // leaves what is drawn unchanged.
    XShapeCombineRectangles(display, Window(window->winId()), ShapeInput, 0, 0, rectangles.data(),
                            int(rectangles.size()), ShapeSet, Unsorted);
    XFlush(display);
}

bool hasCompositor()
{
    Display *display = x11Display();
    if (!display)
        return false;
    // A compositing manager owns a selection named after its screen, _NET_WM_CM_S0 for screen 0;
    // no owner means none runs.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XGetSelectionOwner(display, atom(display, name.constData())) != None;
}

} // namespace qelo::platform
