/*
 * Pastes into the active X11 window by faking Ctrl+V, or Ctrl+Shift+V for listed terminals,
 * through the XTest extension. A paste first lets go of held modifiers, then picks the Control key
 * and looks up the active window's class to decide on Shift, and last sends the key events. The
 * requests share one Xlib connection, so the server handles them in the order they are made.
 * Without a display or a needed extension the object still exists, but pasting does nothing.
 */
#include "platform/InputSynthesizer.h"

#include "app/Hotkey.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qelo::platform {

using namespace Qt::StringLiterals;

namespace {

// Linux input code of the V key + 8: used when the keyboard layout has no "v" keysym (a Cyrillic layout).
constexpr KeyCode vKeyFallback = 55;

class X11InputSynthesizer final : public InputSynthesizer
{
public:
    // Takes ownership of the connection, which the destructor closes; null is accepted and leaves
    // input unavailable.
    explicit X11InputSynthesizer(Display *display) : m_display(display)
    {
        if (!m_display)
            return;
        int event = 0, error = 0, major = 0, minor = 0, opcode = 0;
        const bool xtest = XTestQueryExtension(m_display, &event, &error, &major, &minor);
        const bool xinput = XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error);
        m_available = xtest && xinput;
    }

    ~X11InputSynthesizer() override
    {
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool canSynthesizeInput() const override { return m_available; }
    DisplayServer keystrokeServer() const override { return DisplayServer::x11; }

    void postPaste(std::optional<quint16> keyToAvoid) override
    {
        if (!m_available)
            return;
        releaseHeldModifiers();
        // If the key to avoid is the left Control, the right one is pressed instead. A missing
        // key, or one with no X keycode, compares unequal and keeps the left.
        const bool leftIsHotkey = keyToAvoid && app::xKeycodeForKeyCode(*keyToAvoid)
                                  == std::optional<quint8>(XKeysymToKeycode(m_display, XK_Control_L));
        const KeyCode control = XKeysymToKeycode(m_display, leftIsHotkey ? XK_Control_R : XK_Control_L);
        KeyCode v = XKeysymToKeycode(m_display, XK_v);
        if (v == 0)
            v = vKeyFallback;
        // An unknown application counts as an empty name, which is not in the terminal list, so it
        // gets plain Ctrl+V. Keycode 0 stands for no Shift.
        const KeyCode shift = pastesWithShift(activeApplicationName().value_or(QString()))
                                  ? XKeysymToKeycode(m_display, XK_Shift_L)
                                  : 0;
        XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        // V goes down and up while the modifiers are still down; releasing them earlier would type
        // a bare v.
        XTestFakeKeyEvent(m_display, v, True, CurrentTime);
        XTestFakeKeyEvent(m_display, v, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        // Xlib buffers requests, so without the flush the keystroke could wait until a later call.
        XFlush(m_display);
    }

    std::optional<QString> activeApplicationName() const override
    {
        if (!m_display)
            return std::nullopt;
        const Window window = activeWindow();
        if (window == 0)
            return std::nullopt;
        XClassHint hint{};
        if (!XGetClassHint(m_display, window, &hint))
            return std::nullopt;
        // The class is preferred to the instance name, and the text is copied before both strings
        // are freed.
        QString name = QString::fromLocal8Bit(hint.res_class ? hint.res_class : hint.res_name);
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }

private:
    // A held Shift or Alt would turn Ctrl+V into another shortcut; the keys are let go, not pressed again.
    void releaseHeldModifiers()
    {
        // One bit per keycode: keycode 50 is byte 6, bit 2.
        char keys[32] = {};
        XQueryKeymap(m_display, keys);
        XModifierKeymap *map = XGetModifierMapping(m_display);
        if (!map)
            return;
        // The map holds max_keypermod slots for each of the eight modifiers, with 0 in unused
        // slots.
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            const KeyCode keycode = map->modifiermap[i];
            if (keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8))))
                XTestFakeKeyEvent(m_display, keycode, False, CurrentTime);
        }
        XFreeModifiermap(map);
    }

    // The window manager's active window, else the focus window.
    Window activeWindow() const
    {
        const Atom property = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", True);
        if (property != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), property, 0, 1, False, XA_WINDOW,
                                   &type, &format, &count, &remaining, &data)
                    == Success
                && data) {
                // Xlib returns format 32 items as longs, even where those are 64 bits wide, so
                // reading a Window here fits.
                const Window window = count == 1 && format == 32 ? *reinterpret_cast<Window *>(data) : 0;
                XFree(data);
                if (window != 0)
                    return window;
            }
        }
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        // PointerRoot is no real window, so it becomes 0, the same as no focus.
        return focus == PointerRoot ? 0 : focus;
    }

    Display *m_display;
    bool m_available = false;
};

} // namespace

// The whole name must match after lowercasing, so "Konsole" is found; entries must be written in
// lower case.
bool pastesWithShift(const QString &applicationClass)
{
    // xterm and urxvt are not here: they paste the clipboard with neither.
    static const QStringList terminals = {
        u"gnome-terminal-server"_s, u"gnome-terminal"_s, u"kgx"_s, u"org.gnome.console"_s, u"org.gnome.ptyxis"_s,
        u"konsole"_s, u"yakuake"_s, u"xfce4-terminal"_s, u"mate-terminal"_s, u"lxterminal"_s, u"qterminal"_s,
        u"tilix"_s, u"terminator"_s, u"guake"_s, u"tilda"_s, u"sakura"_s, u"terminology"_s, u"alacritty"_s,
        u"kitty"_s, u"foot"_s, u"footclient"_s, u"org.wezfurlong.wezterm"_s, u"com.mitchellh.ghostty"_s,
        u"st-256color"_s, u"deepin-terminal"_s, u"cool-retro-term"_s,
    };
    return terminals.contains(applicationClass.toLower());
}

std::unique_ptr<InputSynthesizer> createX11InputSynthesizer()
{
    // A failed open gives an object that reports it cannot synthesize input, not a null pointer.
    return std::make_unique<X11InputSynthesizer>(XOpenDisplay(nullptr));
}

} // namespace qelo::platform
