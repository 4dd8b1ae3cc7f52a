/*
 * Tells a Wayland session from an X11 one by environment variables and picks Qt's platform plugin
 * from that. choosePlatformForSession() has to run first, since Qt reads QT_QPA_PLATFORM as the
 * application object is made; clipboardDisplayServer() then goes by the plugin in use. Nothing is
 * cached.
 */
#include "platform/DisplayServer.h"

#include <QGuiApplication>

namespace qelo::platform {

DisplayServer sessionDisplayServer()
{
    // Wayland is tested first because a session with XWayland has DISPLAY set as well.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(u"wayland", Qt::CaseInsensitive) == 0)
        return DisplayServer::wayland;
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return DisplayServer::x11;
    return DisplayServer::none;
}

DisplayServer clipboardDisplayServer()
{
    const QString platform = QGuiApplication::platformName();
    // With xcb in a Wayland session the X server is XWayland, so the answer is wayland.
    if (platform == u"xcb")
        return sessionDisplayServer() == DisplayServer::wayland ? DisplayServer::wayland : DisplayServer::x11;
    if (platform.startsWith(u"wayland"))
        return DisplayServer::wayland;
    return DisplayServer::none;
}

QByteArray preferredQtPlatform(const QByteArray &userChoice, DisplayServer session, bool hasXDisplay)
{
    if (!userChoice.isEmpty() || session != DisplayServer::wayland || !hasXDisplay)
        return {};
    return QByteArrayLiteral("xcb");
}

void choosePlatformForSession()
{
    const QByteArray platform = preferredQtPlatform(qgetenv("QT_QPA_PLATFORM"), sessionDisplayServer(),
                                                    !qEnvironmentVariableIsEmpty("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

} // namespace qelo::platform
