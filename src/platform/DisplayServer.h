#pragma once

#include <QByteArray>

namespace qelo::platform {

// The kind of display server a connection talks to. XWayland, the X server a Wayland compositor runs for X
// programs, belongs to the compositor: its clipboard is the compositor's clipboard.
enum class DisplayServer {
    none,    // no display server: an in-process clipboard (Qt's offscreen platform), or no display at all
    x11,     // an X server of an X11 session
    wayland, // a Wayland compositor, directly or through its XWayland
};

// How the dictation hotkey reaches the program and how its text reaches other windows in this session.
// portalWithoutKey: the desktop's shortcuts portal bound the shortcut but assigned it no key yet.
enum class HotkeyRoad { x11, portal, portalWithoutKey, commandOnly };
enum class TypingRoad { x11, portal, copyOnly };

// The session the program runs in, from its environment: a Wayland session when WAYLAND_DISPLAY is set or
// XDG_SESSION_TYPE says so, else an X11 session when DISPLAY is set.
DisplayServer sessionDisplayServer();

// The display server behind the application's clipboard and windows (Qt's platform plugin).
DisplayServer clipboardDisplayServer();

// The Qt platform plugin the program asks for before the application object exists: under a Wayland session
// with XWayland, X11 ("xcb"), so that the capsule can be placed and kept on top; nothing (Qt's own choice)
// otherwise or when the user chose one with QT_QPA_PLATFORM.
QByteArray preferredQtPlatform(const QByteArray &userChoice, DisplayServer session, bool hasXDisplay);
// Sets QT_QPA_PLATFORM from the environment by the rule above. Call before the application object exists.
void choosePlatformForSession();

} // namespace qelo::platform
