#pragma once

// A keyboard plugged into a Wayland desktop's seat through the virtual-keyboard protocol (which sway offers its
// clients), with the US layout: keys typed on it reach the focused Wayland window as a real keyboard's would.
#include <QString>

#include <memory>

struct wl_display;
struct wl_proxy;

class WaylandKeyboard
{
public:
    // Connects to the desktop of WAYLAND_DISPLAY; nothing, with `problem` said, when it offers no such keyboard.
    static std::unique_ptr<WaylandKeyboard> plugIn(QString &problem);
    ~WaylandKeyboard();

    // Presses or releases the key of `keysym` (a letter or a modifier), once the compositor has taken it;
    // false for a keysym the layout has no key for.
    bool keysym(int keysym, bool down);
    // The same by the key's Linux input code.
    void key(unsigned code, bool down);

private:
    WaylandKeyboard() = default;

    wl_display *m_display = nullptr;
    wl_proxy *m_seat = nullptr;
    wl_proxy *m_manager = nullptr;
    wl_proxy *m_keyboard = nullptr;
    unsigned m_modifiers = 0;
    unsigned m_time = 0;
};
