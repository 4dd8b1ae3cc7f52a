#include "platform/KeyboardTap.h"

#include "app/Hotkey.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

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
    explicit X11KeyboardTap(Display *display)
        : m_display(display)
        , m_stoppedRepeatsFile(stoppedKeyRepeatsFile(QString::fromLocal8Bit(DisplayString(display))))
    {
    }

    ~X11KeyboardTap() override
    {
        delete m_notifier;
        ungrabAll();
        for (int keycode = 0; keycode < 256; ++keycode) {
            if (m_repeatStopped.test(keycode))
                setKeyRepeats(quint8(keycode), true);
        }
        m_repeatStopped.reset();
        writeStoppedRepeats();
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
        restoreRepeatsStoppedEarlier();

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
                // Every combination of Shift, Ctrl, Alt and Super. A window manager binds some of them
                // (openbox lowers the window on Alt+Escape): those are taken through an XInput grab, which the
                // server lets stand beside another program's core grab and activates first, being the newer.
                for (quint64 combination = 0; combination < 16; ++combination) {
                    const quint64 flags = ((combination & 1) ? app::ModifierFlag::shift : 0)
                                          | ((combination & 2) ? app::ModifierFlag::control : 0)
                                          | ((combination & 4) ? app::ModifierFlag::option : 0)
                                          | ((combination & 8) ? app::ModifierFlag::command : 0);
                    const unsigned modifiers = app::xModifierMask(flags);
                    if (!grabKey(*keycode, modifiers, held.natives))
                        grabDeviceKey(*keycode, modifiers, held.natives);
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
    struct NativeGrab
    {
        quint8 keycode = 0;
        unsigned modifiers = 0;
        bool device = false; // an XInput grab on the master keyboards rather than a core one
    };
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
    bool grabKey(quint8 keycode, unsigned modifiers, QList<NativeGrab> &natives)
    {
        ErrorTrap trap(m_display);
        for (int lock = 0; lock < 4; ++lock) {
            XGrabKey(m_display, keycode, modifiers | lockVariant(lock), DefaultRootWindow(m_display), False,
                     GrabModeAsync, GrabModeAsync);
        }
        if (trap.finish() != 0) {
            ungrab({{keycode, modifiers, false}});
            return false;
        }
        natives.append({keycode, modifiers, false});
        return true;
    }

    // The same through XInput; its key events arrive as XInput events.
    bool grabDeviceKey(quint8 keycode, unsigned modifiers, QList<NativeGrab> &natives)
    {
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_KeyPress);
        XISetMask(bits, XI_KeyRelease);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XIGrabModifiers variants[4];
        for (int lock = 0; lock < 4; ++lock)
            variants[lock] = {int(modifiers | lockVariant(lock)), 0};
        ErrorTrap trap(m_display);
        const int refused = XIGrabKeycode(m_display, XIAllMasterDevices, keycode, DefaultRootWindow(m_display),
                                          XIGrabModeAsync, XIGrabModeAsync, False, &mask, 4, variants);
        if (trap.finish() != 0 || refused != 0) {
            ungrab({{keycode, modifiers, true}});
            return false;
        }
        natives.append({keycode, modifiers, true});
        return true;
    }

    void ungrab(const QList<NativeGrab> &natives)
    {
        ErrorTrap trap(m_display);
        for (const NativeGrab &native : natives) {
            if (native.device) {
                XIGrabModifiers variants[4];
                for (int lock = 0; lock < 4; ++lock)
                    variants[lock] = {int(native.modifiers | lockVariant(lock)), 0};
                XIUngrabKeycode(m_display, XIAllMasterDevices, native.keycode, DefaultRootWindow(m_display), 4,
                                variants);
                continue;
            }
            for (int lock = 0; lock < 4; ++lock)
                XUngrabKey(m_display, native.keycode, native.modifiers | lockVariant(lock),
                           DefaultRootWindow(m_display));
        }
    }

    // Turns the key's auto-repeat on or off (the server's setting for that key, which every program shares);
    // whether it was changed.
    bool setKeyRepeats(quint8 keycode, bool on)
    {
        XkbDescPtr keyboard = XkbAllocKeyboard();
        if (!keyboard)
            return false;
        bool changed = false;
        if (XkbGetControls(m_display, XkbPerKeyRepeatMask, keyboard) == Success) {
            unsigned char &bits = keyboard->ctrls->per_key_repeat[keycode / 8];
            const auto bit = static_cast<unsigned char>(1u << (keycode % 8));
            if (bool(bits & bit) != on) {
                bits ^= bit;
                changed = XkbSetControls(m_display, XkbPerKeyRepeatMask, keyboard);
                XFlush(m_display);
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
        return changed;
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

    // A grabbed key's press takes the whole keyboard until the key is let go, and the X server tells the focused
    // window that it lost the focus for that time (programs close their pop-ups, end text input, draw themselves
    // inactive). Every grab tells it so; the tap lets the keyboard go as soon as the press is in, so the window
    // has the focus back at once and keeps it while the key is held. The key's release then reaches that window
    // as a stray release, which programs ignore, and is heard here through the raw events.
    // The server's auto-repeat would press a held key again every few dozen milliseconds, and each of those
    // presses takes the grab again with the same news to the window. X tells the window of every grab, whichever
    // window the grab is on, so the tap cannot spare it the first one; it turns the held key's repeat off from
    // its first press to its release instead, so that the window hears of the grab once per hold.
    void handle(XEvent &event)
    {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            readModifierMap();
            return;
        }
        if (event.type == KeyPress || event.type == KeyRelease) {
            const bool down = event.type == KeyPress;
            if (down) {
                XUngrabKeyboard(m_display, event.xkey.time);
                XFlush(m_display);
                stopRepeating(quint8(event.xkey.keycode));
            }
            reportGrabbed(quint8(event.xkey.keycode), down, event.xkey.state);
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
            // A grabbed key's release reaches the focused window (see below): this is where it is seen.
            if (!down) {
                m_grabbedDown.reset(keycode);
                if (m_repeatStopped.test(keycode)) {
                    m_repeatStopped.reset(keycode);
                    setKeyRepeats(keycode, true);
                    writeStoppedRepeats();
                }
            }
            XFreeEventData(m_display, &event.xcookie);
            report({KeyEvent::Source::listened, down, app::keyCodeForXKeycode(keycode), keycode,
                    m_modifierKeys.test(keycode), 0, repeat});
            return;
        }
        if (type == XI_KeyPress || type == XI_KeyRelease) {
            const auto *grabbed = static_cast<const XIDeviceEvent *>(event.xcookie.data);
            const auto keycode = quint8(grabbed->detail);
            const auto state = unsigned(grabbed->mods.effective);
            const int device = grabbed->deviceid;
            const Time time = grabbed->time;
            XFreeEventData(m_display, &event.xcookie);
            if (type == XI_KeyPress) {
                XIUngrabDevice(m_display, device, time);
                XFlush(m_display);
                stopRepeating(keycode);
            }
            reportGrabbed(keycode, type == XI_KeyPress, state);
            return;
        }
        XFreeEventData(m_display, &event.xcookie);
    }

    // A grabbed key held down (its raw release not yet heard) repeats no more until it is let go.
    void stopRepeating(quint8 keycode)
    {
        if (m_listenedDown.test(keycode) && !m_repeatStopped.test(keycode) && setKeyRepeats(keycode, false)) {
            m_repeatStopped.set(keycode);
            writeStoppedRepeats();
        }
    }

    // The server keeps a key's repeat setting after the program that changed it has ended, so the keys whose
    // repeat is off are listed in a file for as long as they are: a program killed while the user held its
    // hotkey would otherwise leave that key without auto-repeat for the rest of the X session.
    void writeStoppedRepeats() const
    {
        QByteArray keycodes;
        for (int keycode = 0; keycode < 256; ++keycode) {
            if (m_repeatStopped.test(keycode))
                keycodes += QByteArray::number(keycode) + '\n';
        }
        if (keycodes.isEmpty()) {
            QFile::remove(m_stoppedRepeatsFile);
            return;
        }
        QFile file(m_stoppedRepeatsFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(keycodes) != keycodes.size())
            qCWarning(lcKeyboardTap) << "could not note the held keys' repeat in" << m_stoppedRepeatsFile;
    }

    // Turns back on the repeat of keys that a program before this one turned off and never turned on again.
    void restoreRepeatsStoppedEarlier()
    {
        QFile file(m_stoppedRepeatsFile);
        if (!file.open(QIODevice::ReadOnly))
            return;
        for (const QByteArray &line : file.readAll().split('\n')) {
            bool number = false;
            const int keycode = line.trimmed().toInt(&number);
            if (number && keycode > 0 && keycode < 256 && !m_repeatStopped.test(keycode))
                setKeyRepeats(quint8(keycode), true);
        }
        file.remove();
    }

    void reportGrabbed(quint8 keycode, bool down, unsigned state)
    {
        const bool repeat = down && m_grabbedDown.test(keycode);
        m_grabbedDown.set(keycode, down);
        report({KeyEvent::Source::grabbed, down, app::keyCodeForXKeycode(keycode), keycode,
                m_modifierKeys.test(keycode), app::modifiersForXState(state), repeat});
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
    std::bitset<256> m_repeatStopped; // keys whose auto-repeat the tap turned off while they are held
    QString m_stoppedRepeatsFile;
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

QString stoppedKeyRepeatsFile(const QString &displayName)
{
    QString name = displayName;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(QStringLiteral("qelo-key-repeats-") + name);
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
