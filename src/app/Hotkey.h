#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace qelo::app {

// Key codes and modifier flags of the hotkey model use one fixed, layout-independent numbering (the same
// numbers on every machine), so a stored hotkey means the same key everywhere. The X11 layer translates
// them with xKeycodeForKeyCode / keyCodeForXKeycode and xModifierMask below.
namespace ModifierFlag {
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 option = 0x80000;
inline constexpr quint64 command = 0x100000;
inline constexpr quint64 function = 0x800000;
// The four bits that take part in matching and display.
inline constexpr quint64 matched = shift | control | option | command;
} // namespace ModifierFlag

// The modifier keys that can serve as a hotkey on their own, in picker order.
enum class ModifierKey { fn, rightOption, leftOption, rightCommand, rightControl, leftControl, rightShift };

inline constexpr ModifierKey allModifierKeys[] = {ModifierKey::fn,           ModifierKey::rightOption,
                                                  ModifierKey::leftOption,   ModifierKey::rightCommand,
                                                  ModifierKey::rightControl, ModifierKey::leftControl,
                                                  ModifierKey::rightShift};

QString storedText(ModifierKey key);
std::optional<ModifierKey> modifierKeyFromStoredText(QStringView text);
// "fn" stays as it is in every language; the others are localized ("右 Alt"). An X11 session cannot see
// the fn key: it stays readable from stored settings but is never offered.
QString label(ModifierKey key);
quint16 virtualKeyCode(ModifierKey key);
// The flag bit that is set while the key is held; left and right keys of a kind share it.
quint64 modifierFlag(ModifierKey key);

// The global dictation hotkey: one modifier key pressed alone, or a key pressed with exactly these modifiers.
class Hotkey
{
public:
    struct Combo
    {
        quint16 keyCode = 0;
        quint64 modifiers = 0;
        friend bool operator==(const Combo &, const Combo &) = default;
    };

    Hotkey() = default; // the default hotkey: Right Option alone
    static Hotkey modifier(ModifierKey key);
    static Hotkey combo(quint16 keyCode, quint64 modifiers);

    bool isModifier() const { return std::holds_alternative<ModifierKey>(m_value); }
    bool isCombo() const { return std::holds_alternative<Combo>(m_value); }
    // Meaningful only for the matching case.
    ModifierKey modifierKey() const;
    quint16 keyCode() const;
    quint64 modifiers() const;

    QString displayText() const;

    friend bool operator==(const Hotkey &, const Hotkey &) = default;

private:
    std::variant<ModifierKey, Combo> m_value = ModifierKey::rightOption;
};

// The name shown for a key code in a key combination: what the desktop's keyboard layout puts on a character
// key (through the installed lookup), else the key's name on a US layout ("Space", "Enter", "Esc", "A",
// "F5"); empty for a code with no known key.
QString keyName(quint16 keyCode);

// Installed once at start-up by the desktop layer; answers an empty text for a key it does not name.
using KeyNameLookup = std::function<QString(quint16 keyCode)>;
void setKeyNameLookup(KeyNameLookup lookup);

// JSON: {"modifier":{"_0":"rightOption"}} or {"combo":{"keyCode":49,"modifiers":1048576}}.
QJsonObject toJson(const Hotkey &hotkey);
QByteArray encodeHotkey(const Hotkey &hotkey); // compact text
std::expected<Hotkey, QString> hotkeyFromJson(const QJsonValue &value);
std::expected<Hotkey, QString> decodeHotkey(const QByteArray &json);

// X11 translation. X keycodes follow the evdev numbering that X servers use (Linux input code + 8).
std::optional<quint8> xKeycodeForKeyCode(quint16 keyCode);
std::optional<quint16> keyCodeForXKeycode(quint8 xKeycode);
// The X modifier mask (ShiftMask, ControlMask, Mod1Mask for option, Mod4Mask for command) of the matched bits.
unsigned xModifierMask(quint64 modifiers);
// The matched bits of an X modifier state (the inverse of xModifierMask).
quint64 modifiersForXState(unsigned state);

} // namespace qelo::app
