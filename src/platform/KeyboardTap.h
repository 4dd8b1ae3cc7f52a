#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace qelo::platform {

// One key going down or up anywhere in the session.
struct KeyEvent
{
    enum class Source {
        listened, // seen on its way to the focused application, which still receives it
        grabbed,  // a press taken from the session by one of the tap's grabs, which no application receives
                  // (the key's release goes on to the focused application and is heard as `listened`)
    };

    Source source = Source::listened;
    bool down = true;
    // The physical key in the hotkey model's numbering; none for a key the model has no code for.
    std::optional<quint16> keyCode;
    quint8 nativeKeycode = 0;
    // A key that only changes modifiers (Shift, Ctrl, Alt, Super, the lock keys).
    bool isModifierKey = false;
    // Modifier flags (hotkey model bits) held when the event happened; only grabbed events carry them.
    quint64 modifiers = 0;
    // A press of a key that is already down: the keyboard's auto-repeat.
    bool autoRepeat = false;

    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

// A key, in the hotkey model's numbering, with exactly these modifier flags (the model's four matched bits).
struct KeyGrab
{
    quint16 keyCode = 0;
    quint64 modifiers = 0;
    // Any combination of the four modifiers (Escape while a recording runs is taken whatever is held).
    bool anyModifiers = false;

    friend bool operator==(const KeyGrab &, const KeyGrab &) = default;
};

struct TapError
{
    QString description;
};

// The session-wide keyboard: reports every key press and release and takes the grabbed keys away from the
// other applications. Main thread only; the handler is called on the main thread.
class KeyboardTap
{
public:
    using Handler = std::function<void(const KeyEvent &)>;

    virtual ~KeyboardTap() = default;

    // Starts listening; a tap that already runs keeps running and answers success.
    virtual std::expected<void, TapError> start(Handler handler) = 0;
    virtual bool isRunning() const = 0;
    // Replaces the grabs. A grab another program holds is refused: the error names it, and the grabs that
    // could be made stay in force.
    virtual std::expected<void, TapError> setGrabs(const QList<KeyGrab> &grabs) = 0;
    virtual QList<KeyGrab> grabs() const = 0;
};

// The X11 tap (XInput2 raw key events on the root window, XGrabKey for the grabs); null without an X display.
std::unique_ptr<KeyboardTap> createX11KeyboardTap();

// Where the X11 tap lists the keys whose auto-repeat it turned off while they are held, for the X display of
// that name: a program that ended without turning them back on (killed, crashed) has the next start do it.
QString stoppedKeyRepeatsFile(const QString &displayName);

// Names character keys as the X server's keyboard layout prints them (the A key of a French layout is "Q");
// other keys get no name here. Installs nothing without an X display.
void installX11KeyNames();

} // namespace qelo::platform
