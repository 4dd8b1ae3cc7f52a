#include "platform/KeyboardTap.h"

#include "app/Hotkey.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <bitset>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcKeyboardTap, "qelo.platform.keyboardtap")

namespace {

// Xlib reports request errors through one process-wide handler; while a trap is set, errors of its
// connection are collected instead of ending the program.
Display *trappedDisplay = nullptr;
int trappedError = 0;
int (*previousErrorHandler)(Display *, XErrorEvent *) = nullptr;

int collectError(Display *display, XErrorEvent *error)
{
    if (display == trappedDisplay) {
        if (trappedError == 0)
            trappedError = error->error_code;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display) : m_display(display)
    {
        XSync(display, False);
        trappedDisplay = display;
        trappedError = 0;
        previousErrorHandler = XSetErrorHandler(collectError);
    }
    ~ErrorTrap() { finish(); }

    // Waits for the server's answers to the requests made under the trap; the first error, or 0.
    int finish()
    {
        if (!m_display)
            return 0;
        XSync(m_display, False);
        XSetErrorHandler(previousErrorHandler);
        trappedDisplay = nullptr;
        m_display = nullptr;
        return trappedError;
    }

private:
    Display *m_display;
};

class X11KeyboardTap final : public KeyboardTap
{
public:
    explicit X11KeyboardTap(Display *display) : m_display(display) {}

    ~X11KeyboardTap() override
    {
        delete m_notifier;
        ungrabAll();
        XCloseDisplay(m_display);
    }

    std::expected<void, TapError> start(Handler handler) override
    {
        if (m_notifier)
            return {};
        int event = 0, error = 0;
        if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error))
            return std::unexpected(TapError{QStringLiteral("The X server has no XInput extension.")});
        int major = 2, minor = 2;
        if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
            return std::unexpected(TapError{QStringLiteral("The X server's XInput is older than 2.1.")});

        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        ErrorTrap trap(m_display);
        XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
        if (trap.finish() != 0)
            return std::unexpected(TapError{QStringLiteral("The X server refused raw keyboard events.")});

        // Held grabbed keys then report one press per repeat and a single release.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(m_display, True, &supported);
        readModifierMap();

        m_handler = std::move(handler);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { drain(); });
        scheduleDrain();
        return {};
    }

    bool isRunning() const override { return m_notifier != nullptr; }

    std::expected<void, TapError> setGrabs(const QList<KeyGrab> &grabs) override
    {
        // Grabs that stay are left in place, so a held hotkey never loses its grab while Escape's changes.
        for (qsizetype i = m_held.size() - 1; i >= 0; --i) {
            if (!grabs.contains(m_held[i].grab)) {
                ungrab(m_held[i].natives);
                m_held.removeAt(i);
            }
        }
        QStringList refused;
        for (const KeyGrab &grab : grabs) {
            if (std::ranges::any_of(m_held, [&](const Held &held) { return held.grab == grab; }))
                continue;
            const auto keycode = app::xKeycodeForKeyCode(grab.keyCode);
            if (!keycode) {
                refused.append(QStringLiteral("key %1 has no X keycode").arg(grab.keyCode));
                continue;
            }
            Held held{grab, {}};
            if (grab.anyModifiers) {
                // Every combination of Shift, Ctrl, Alt and Super; a combination another program holds
                // keeps reaching it.
                for (quint64 combination = 0; combination < 16; ++combination) {
                    const quint64 flags = ((combination & 1) ? app::ModifierFlag::shift : 0)
                                          | ((combination & 2) ? app::ModifierFlag::control : 0)
                                          | ((combination & 4) ? app::ModifierFlag::option : 0)
                                          | ((combination & 8) ? app::ModifierFlag::command : 0);
                    grabKey(*keycode, app::xModifierMask(flags), held.natives);
                }
            } else {
                grabKey(*keycode, app::xModifierMask(grab.modifiers), held.natives);
            }
            if (!held.natives.isEmpty())
                m_held.append(held);
            else
                refused.append(app::Hotkey::combo(grab.keyCode, grab.modifiers).displayText());
        }
        scheduleDrain();
        if (!refused.isEmpty()) {
            return std::unexpected(
                TapError{QStringLiteral("Another program holds %1.").arg(refused.join(QStringLiteral(", ")))});
        }
        return {};
    }

    QList<KeyGrab> grabs() const override
    {
        QList<KeyGrab> grabs;
        for (const Held &held : m_held)
            grabs.append(held.grab);
        return grabs;
    }

private:
    using NativeGrab = std::pair<quint8, unsigned>;
    struct Held
    {
        KeyGrab grab;
        QList<NativeGrab> natives;
    };

    unsigned lockVariant(int index) const
    {
        const unsigned locks[] = {0, LockMask, m_numLockMask, LockMask | m_numLockMask};
        return locks[index];
    }

    // One grab of the key with the modifiers, also with Caps Lock and Num Lock on; added to `natives` when
    // the server grants it.
    void grabKey(quint8 keycode, unsigned modifiers, QList<NativeGrab> &natives)
    {
        ErrorTrap trap(m_display);
        for (int lock = 0; lock < 4; ++lock) {
            XGrabKey(m_display, keycode, modifiers | lockVariant(lock), DefaultRootWindow(m_display), False,
                     GrabModeAsync, GrabModeAsync);
        }
        if (trap.finish() == 0)
            natives.append({keycode, modifiers});
        else
            ungrab({{keycode, modifiers}});
    }

    void ungrab(const QList<NativeGrab> &natives)
    {
        ErrorTrap trap(m_display);
        for (const auto &[keycode, modifiers] : natives) {
            for (int lock = 0; lock < 4; ++lock)
                XUngrabKey(m_display, keycode, modifiers | lockVariant(lock), DefaultRootWindow(m_display));
        }
    }

    void ungrabAll()
    {
        for (const Held &held : std::as_const(m_held))
            ungrab(held.natives);
        m_held.clear();
    }

    void readModifierMap()
    {
        m_modifierKeys.reset();
        m_numLockMask = Mod2Mask;
        XModifierKeymap *map = XGetModifierMapping(m_display);
        if (!map)
            return;
        const KeyCode numLock = XKeysymToKeycode(m_display, XK_Num_Lock);
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + i];
                if (keycode == 0)
                    continue;
                m_modifierKeys.set(keycode);
                if (keycode == numLock && modifier >= Mod1MapIndex)
                    m_numLockMask = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }

    void scheduleDrain()
    {
        // Round trips may have moved events into Xlib's queue, where the socket no longer signals them.
        if (m_notifier)
            QMetaObject::invokeMethod(m_notifier, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
    }

    void handle(XEvent &event)
    {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            readModifierMap();
            return;
        }
        if (event.type == KeyPress || event.type == KeyRelease) {
            const auto keycode = quint8(event.xkey.keycode);
            const bool down = event.type == KeyPress;
            const bool repeat = down && m_grabbedDown.test(keycode);
            m_grabbedDown.set(keycode, down);
            report({KeyEvent::Source::grabbed, down, app::keyCodeForXKeycode(keycode), keycode,
                    m_modifierKeys.test(keycode), app::modifiersForXState(event.xkey.state), repeat});
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != m_xiOpcode)
            return;
        if (!XGetEventData(m_display, &event.xcookie))
            return;
        const int type = event.xcookie.evtype;
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease) {
            const auto *raw = static_cast<const XIRawEvent *>(event.xcookie.data);
            const auto keycode = quint8(raw->detail);
            const bool down = type == XI_RawKeyPress;
            const bool repeat = down && (m_listenedDown.test(keycode) || (raw->flags & XIKeyRepeat));
            m_listenedDown.set(keycode, down);
            XFreeEventData(m_display, &event.xcookie);
            report({KeyEvent::Source::listened, down, app::keyCodeForXKeycode(keycode), keycode,
                    m_modifierKeys.test(keycode), 0, repeat});
            return;
        }
        XFreeEventData(m_display, &event.xcookie);
    }

    void report(const KeyEvent &event)
    {
        if (m_handler)
            m_handler(event);
    }

    Display *m_display;
    int m_xiOpcode = 0;
    unsigned m_numLockMask = Mod2Mask;
    std::bitset<256> m_modifierKeys;
    std::bitset<256> m_listenedDown;
    std::bitset<256> m_grabbedDown;
    Handler m_handler;
    QSocketNotifier *m_notifier = nullptr;
    QList<Held> m_held;
};

} // namespace

void installX11KeyNames()
{
    Display *opened = XOpenDisplay(nullptr);
    if (!opened)
        return;
    std::shared_ptr<Display> display(opened, XCloseDisplay);
    app::setKeyNameLookup([display](quint16 keyCode) -> QString {
        const auto keycode = app::xKeycodeForKeyCode(keyCode);
        if (!keycode)
            return {};
        int perKeycode = 0;
        KeySym *symbols = XGetKeyboardMapping(display.get(), *keycode, 1, &perKeycode);
        if (!symbols)
            return {};
        const KeySym symbol = perKeycode > 0 ? symbols[0] : NoSymbol;
        XFree(symbols);
        // Latin-1 keysyms are their character; Unicode keysyms carry it above 0x1000000.
        char32_t character = 0;
        if ((symbol > 0x20 && symbol < 0x7f) || (symbol > 0xa0 && symbol <= 0xff))
            character = char32_t(symbol);
        else if (symbol > 0x1000020 && symbol <= 0x110ffff)
            character = char32_t(symbol - 0x1000000);
        if (character == 0)
            return {};
        return QString::fromUcs4(&character, 1).toUpper();
    });
}

std::unique_ptr<KeyboardTap> createX11KeyboardTap()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        qCWarning(lcKeyboardTap) << "no X display to watch the keyboard on";
        return nullptr;
    }
    return std::make_unique<X11KeyboardTap>(display);
}

} // namespace qelo::platform
