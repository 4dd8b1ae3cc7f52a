/*
 * Describes a shortcut as either a lone modifier key or a key code with a set of modifier flags,
 * and converts it to and from JSON, display text and X11 codes. Decoding runs from raw bytes
 * through hotkeyFromJson, which picks the form and passes the inner object to one of two helpers;
 * failures come back as text in std::expected. Two constant tables, one for modifiers and one for
 * physical keys, supply names and codes to the rest. The only changeable shared state is an
 * optional key name lookup, which keyName asks before its own table.
 */
#include "app/Hotkey.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cmath>
#include <utility>
#include <limits>

namespace qelo::app {

using namespace Qt::StringLiterals;

namespace {

struct ModifierKeyInfo
{
    ModifierKey key;
    // Written into saved JSON and matched again on reading, so changing a text makes hotkeys saved
    // with the old one unreadable.
    const char *storedText;
    // Source text for translation; QT_TRANSLATE_NOOP only marks it for the translation tools, and
    // label() does the lookup at run time.
    const char *label;
    quint16 virtualKeyCode;
    quint64 flag;
};

// The rows must stay in the order of the ModifierKey enumerators, because infoOf uses the
// enumerator's value as the index. A row out of place would silently give one key another key's
// text, code and flag.
constexpr ModifierKeyInfo modifierKeys[] = {
    {ModifierKey::fn, "fn", "fn", 63, ModifierFlag::function},
    {ModifierKey::rightOption, "rightOption", QT_TRANSLATE_NOOP("Hotkey", "右 Alt"), 61, ModifierFlag::option},
    {ModifierKey::leftOption, "leftOption", QT_TRANSLATE_NOOP("Hotkey", "左 Alt"), 58, ModifierFlag::option},
    {ModifierKey::rightCommand, "rightCommand", QT_TRANSLATE_NOOP("Hotkey", "右 Super"), 54, ModifierFlag::command},
    {ModifierKey::rightControl, "rightControl", QT_TRANSLATE_NOOP("Hotkey", "右 Ctrl"), 62, ModifierFlag::control},
    {ModifierKey::leftControl, "leftControl", QT_TRANSLATE_NOOP("Hotkey", "左 Ctrl"), 59, ModifierFlag::control},
    {ModifierKey::rightShift, "rightShift", QT_TRANSLATE_NOOP("Hotkey", "右 Shift"), 60, ModifierFlag::shift},
};

// Does no bounds check, so a new enumerator needs its row in the table before it is used.
const ModifierKeyInfo &infoOf(ModifierKey key)
{
    return modifierKeys[static_cast<int>(key)];
}

// One physical key: its code in the hotkey model, its Linux input code (X keycode − 8), and its name.
struct KeyInfo
{
    quint16 keyCode;
    quint16 inputCode;
    const char *name;
};

// Searched from the start in both directions, so the row order does not affect results. Modifier
// keys such as 54 to 56 have an empty name but still need their input code. Codes without a row,
// such as 63 for fn, have neither a name here nor an X keycode.
constexpr KeyInfo keys[] = {
    {0, 30, "A"},        {1, 31, "S"},         {2, 32, "D"},        {3, 33, "F"},          {4, 35, "H"},
    {5, 34, "G"},        {6, 44, "Z"},         {7, 45, "X"},        {8, 46, "C"},          {9, 47, "V"},
    {11, 48, "B"},       {12, 16, "Q"},        {13, 17, "W"},       {14, 18, "E"},         {15, 19, "R"},
    {16, 21, "Y"},       {17, 20, "T"},        {18, 2, "1"},        {19, 3, "2"},          {20, 4, "3"},
    {21, 5, "4"},        {22, 7, "6"},         {23, 6, "5"},        {24, 13, "="},         {25, 10, "9"},
    {26, 8, "7"},        {27, 12, "-"},        {28, 9, "8"},        {29, 11, "0"},         {30, 27, "]"},
    {31, 24, "O"},       {32, 22, "U"},        {33, 26, "["},       {34, 23, "I"},         {35, 25, "P"},
    {36, 28, "Enter"},       {37, 38, "L"},        {38, 36, "J"},       {39, 40, "'"},         {40, 37, "K"},
    {41, 39, ";"},       {42, 43, "\\"},       {43, 51, ","},       {44, 53, "/"},         {45, 49, "N"},
    {46, 50, "M"},       {47, 52, "."},        {48, 15, "Tab"},       {49, 57, "Space"},     {50, 41, "`"},
    {51, 14, "Backspace"},       {53, 1, "Esc"},         {54, 126, ""},       {55, 125, ""},         {56, 42, ""},
    {57, 58, "Caps Lock"},       {58, 56, ""},         {59, 29, ""},        {60, 54, ""},          {61, 100, ""},
    {62, 97, ""},        {64, 187, "F17"},     {65, 83, "Keypad ."}, {67, 55, "Keypad *"}, {69, 78, "Keypad +"},
    {72, 115, "Volume Up"},      {73, 114, "Volume Down"},       {74, 113, "Mute"},      {75, 98, "Keypad /"},  {76, 96, "Keypad Enter"},
    {78, 74, "Keypad -"}, {79, 188, "F18"},    {80, 189, "F19"},    {81, 117, "Keypad ="}, {82, 82, "Keypad 0"},
    {83, 79, "Keypad 1"}, {84, 80, "Keypad 2"}, {85, 81, "Keypad 3"}, {86, 75, "Keypad 4"}, {87, 76, "Keypad 5"},
    {88, 77, "Keypad 6"}, {89, 71, "Keypad 7"}, {90, 190, "F20"},   {91, 72, "Keypad 8"},  {92, 73, "Keypad 9"},
    {96, 63, "F5"},      {97, 64, "F6"},       {98, 65, "F7"},      {99, 61, "F3"},        {100, 66, "F8"},
    {101, 67, "F9"},     {103, 87, "F11"},     {105, 183, "F13"},   {106, 186, "F16"},     {107, 184, "F14"},
    {109, 68, "F10"},    {111, 88, "F12"},     {113, 185, "F15"},   {114, 110, "Insert"},  {115, 102, "Home"},
    {116, 104, "Page Up"},     {117, 111, "Delete"},      {118, 62, "F4"},     {119, 107, "End"},       {120, 60, "F2"},
    {121, 109, "Page Down"},     {122, 59, "F1"},      {123, 105, "Left"},     {124, 106, "Right"},       {125, 108, "Down"},
    {126, 103, "Up"},
};

// The pointer refers to the constant table, so it stays valid for the whole run; nullptr means the
// code has no row.
const KeyInfo *keyWithCode(quint16 keyCode)
{
    for (const KeyInfo &key : keys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

constexpr int xKeycodeOffset = 8;

const QString invalidKeyCount = QStringLiteral("Invalid number of keys found, expected one.");

// A JSON number that holds a whole value within [0, max]; anything else is a decoding failure.
std::optional<quint64> unsignedInteger(const QJsonValue &value, quint64 max)
{
    // Qt reports every JSON number as a double here, whole ones included. An absent member arrives
    // as undefined and is turned away by the same test.
    if (!value.isDouble())
        return std::nullopt;
    // A fraction or a number outside the signed range yields the fallback -1, which sends it on to
    // the double checks below.
    const qint64 integer = value.toInteger(-1);
    // Comparing back confirms that nothing was lost in the conversion. For 61 the integer is 61,
    // the comparison holds, and only the limit is left to check.
    if (integer >= 0 && QJsonValue(integer) == value)
        return quint64(integer) <= max ? std::optional<quint64>(quint64(integer)) : std::nullopt;
    // Values beyond the signed 64-bit range arrive as doubles.
    const double number = value.toDouble();
    // The last bound is 2 to the power 64. Converting a double that large to quint64 is undefined,
    // so the test must come before the cast. A value of 2 to the power 63 passes, while -1 and 3.5
    // are refused.
    if (number < 0 || std::trunc(number) != number || number >= 18446744073709551616.0)
        return std::nullopt;
    const auto whole = quint64(number);
    return whole <= max ? std::optional<quint64>(whole) : std::nullopt;
}

std::expected<Hotkey, QString> comboFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("Expected an object for \"combo\"."));
    const QJsonObject object = value.toObject();
    // The limit of 65535 is enforced here, so the narrowing cast at the end cannot change the
    // value: 70000 is an error, not 4464.
    const auto keyCode = unsignedInteger(object.value(u"keyCode"), std::numeric_limits<quint16>::max());
    if (!keyCode)
        return std::unexpected(QStringLiteral("\"keyCode\" is missing or not an unsigned 16-bit integer."));
    const auto modifiers = unsignedInteger(object.value(u"modifiers"), std::numeric_limits<quint64>::max());
    if (!modifiers)
        return std::unexpected(QStringLiteral("\"modifiers\" is missing or not an unsigned 64-bit integer."));
    return Hotkey::combo(quint16(*keyCode), *modifiers);
}

std::expected<Hotkey, QString> modifierFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("Expected an object for \"modifier\"."));
    // The member is named "_0" in the stored format and must match what toJson writes, as in
    // {"_0":"rightOption"}.
    const QJsonValue text = value.toObject().value(u"_0");
    if (!text.isString())
        return std::unexpected(QStringLiteral("\"_0\" is missing or not a string."));
    const auto key = modifierKeyFromStoredText(text.toString());
    if (!key)
        return std::unexpected(QStringLiteral("Cannot initialize ModifierKey from invalid String value %1")
                                   .arg(text.toString()));
    return Hotkey::modifier(*key);
}

} // namespace

QString storedText(ModifierKey key)
{
    return QString::fromLatin1(infoOf(key).storedText);
}

std::optional<ModifierKey> modifierKeyFromStoredText(QStringView text)
{
    // The match is exact and case-sensitive, so "FN" finds nothing.
    for (const ModifierKeyInfo &info : modifierKeys) {
        if (text == QLatin1StringView(info.storedText))
            return info.key;
    }
    return std::nullopt;
}

QString label(ModifierKey key)
{
    // Its label is not marked for translation, so it skips the lookup.
    if (key == ModifierKey::fn)
        return QStringLiteral("fn");
    // The context "Hotkey" must match the one in the table's markers. With no translation
    // installed, Qt returns the table's own text.
    return QCoreApplication::translate("Hotkey", infoOf(key).label);
}

// Uses the same numbering as the key table. The right Alt key is 61 in both, which leads to input
// code 100 and X keycode 108.
quint16 virtualKeyCode(ModifierKey key)
{
    return infoOf(key).virtualKeyCode;
}

// Left and right keys share a flag: both Alt keys give option. The virtual key code is what tells
// the sides apart.
quint64 modifierFlag(ModifierKey key)
{
    return infoOf(key).flag;
}

Hotkey Hotkey::modifier(ModifierKey key)
{
    Hotkey hotkey;
    hotkey.m_value = key;
    return hotkey;
}

Hotkey Hotkey::combo(quint16 keyCode, quint64 modifiers)
{
    Hotkey hotkey;
    hotkey.m_value = Combo{keyCode, modifiers};
    return hotkey;
}

// Gives rightOption for a combo, which looks like a real answer, so check isModifier() first.
ModifierKey Hotkey::modifierKey() const
{
    const auto *key = std::get_if<ModifierKey>(&m_value);
    return key ? *key : ModifierKey::rightOption;
}

// Gives 0 for a lone modifier, but 0 is also the code of the A key, so check the form before
// relying on it.
quint16 Hotkey::keyCode() const
{
    const auto *combo = std::get_if<Combo>(&m_value);
    return combo ? combo->keyCode : 0;
}

// A result of 0 can mean a lone modifier or a combo pressed without modifiers.
quint64 Hotkey::modifiers() const
{
    const auto *combo = std::get_if<Combo>(&m_value);
    return combo ? combo->modifiers : 0;
}

QString Hotkey::displayText() const
{
    if (isModifier())
        return label(modifierKey());
    // The row order fixes the order of the prefixes. Key code 49 with the shift and control flags
    // reads "Ctrl+Shift+Space" when the table supplies the name. The function flag has no row and
    // adds no text.
    static constexpr std::pair<quint64, const char *> names[] = {
        {ModifierFlag::control, "Ctrl+"},
        {ModifierFlag::option, "Alt+"},
        {ModifierFlag::shift, "Shift+"},
        {ModifierFlag::command, "Super+"},
    };
    QString text;
    for (const auto &[flag, name] : names) {
        if (modifiers() & flag)
            text += QLatin1StringView(name);
    }
    return text + keyName(keyCode());
}

namespace {
// A function-local static is built on first use, so it is ready even if another file's static
// initialiser asks for a key name.
KeyNameLookup &keyNameLookup()
{
    static KeyNameLookup lookup;
    return lookup;
}
} // namespace

// Replaces the previous lookup; an empty one returns keyName to the built-in table. Nothing here
// locks, so set it on the thread that reads the names.
void setKeyNameLookup(KeyNameLookup lookup)
{
    keyNameLookup() = std::move(lookup);
}

QString keyName(quint16 keyCode)
{
    if (const KeyNameLookup &lookup = keyNameLookup()) {
        // An empty answer falls through to the table, so a lookup need only handle the keys it
        // knows.
        if (QString name = lookup(keyCode); !name.isEmpty())
            return name;
    }
    const KeyInfo *key = keyWithCode(keyCode);
    // The result is empty both for an unknown code and for a modifier key such as 55, so it cannot
    // tell the two apart.
    return key ? QString::fromUtf8(key->name) : QString();
}

QJsonObject toJson(const Hotkey &hotkey)
{
    if (hotkey.isModifier())
        return {{u"modifier"_s, QJsonObject{{u"_0"_s, storedText(hotkey.modifierKey())}}}};
    // QJsonValue holds signed 64-bit integers, so modifier sets below 2 to the power 63 keep their
    // value through this cast. encodeHotkey writes combos itself to cover the full range.
    return {{u"combo"_s, QJsonObject{{u"keyCode"_s, hotkey.keyCode()},
                                     {u"modifiers"_s, qint64(hotkey.modifiers())}}}};
}

QByteArray encodeHotkey(const Hotkey &hotkey)
{
    // Written by hand so that every unsigned 64-bit modifier set keeps its exact value.
    if (hotkey.isCombo()) {
        // Key code 49 with no modifiers gives {"combo":{"keyCode":49,"modifiers":0}}. The member
        // names must match those comboFromJson reads.
        return QByteArrayLiteral("{\"combo\":{\"keyCode\":") + QByteArray::number(hotkey.keyCode())
               + QByteArrayLiteral(",\"modifiers\":") + QByteArray::number(hotkey.modifiers())
               + QByteArrayLiteral("}}");
    }
    return QJsonDocument(toJson(hotkey)).toJson(QJsonDocument::Compact);
}

std::expected<Hotkey, QString> hotkeyFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(QStringLiteral("Expected a JSON object for a hotkey."));
    const QJsonObject object = value.toObject();
    const bool hasModifier = object.contains(u"modifier");
    const bool hasCombo = object.contains(u"combo");
    // Equal flags mean that both forms are present or neither is, and exactly one is required. A
    // member set to null counts as present and fails later with a more specific message.
    if (hasModifier == hasCombo)
        return std::unexpected(invalidKeyCount);
    return hasCombo ? comboFromJson(object.value(u"combo")) : modifierFromJson(object.value(u"modifier"));
}

std::expected<Hotkey, QString> decodeHotkey(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    // Valid JSON can still be an array, which parses without error and has to be refused
    // separately.
    if (!document.isObject())
        return std::unexpected(QStringLiteral("Expected a JSON object for a hotkey."));
    return hotkeyFromJson(document.object());
}

std::optional<quint8> xKeycodeForKeyCode(quint16 keyCode)
{
    const KeyInfo *key = keyWithCode(keyCode);
    // The sum is an int, so the test sees the true value before the cast to quint8 could wrap it.
    // For the A key it is 30 + 8 = 38.
    if (!key || key->inputCode + xKeycodeOffset > 255)
        return std::nullopt;
    return quint8(key->inputCode + xKeycodeOffset);
}

// The reverse of xKeycodeForKeyCode: 38 gives 0, the A key. As 0 is a valid result, test the
// optional itself and not the number in it.
std::optional<quint16> keyCodeForXKeycode(quint8 xKeycode)
{
    for (const KeyInfo &key : keys) {
        if (key.inputCode + xKeycodeOffset == xKeycode)
            return key.keyCode;
    }
    return std::nullopt;
}

namespace {
// The bit positions of the X11 core protocol's modifier masks. Mod1 is taken as Alt and Mod4 as
// Super, the usual layout.
constexpr unsigned shiftMask = 1 << 0, controlMask = 1 << 2, mod1Mask = 1 << 3, mod4Mask = 1 << 6;
}

// Bits not tested here, such as those for lock keys, are dropped so that they cannot spoil a
// comparison. A state of 20 is control (4) plus Mod2 (16) and gives just the control flag.
quint64 modifiersForXState(unsigned state)
{
    quint64 modifiers = 0;
    if (state & shiftMask)
        modifiers |= ModifierFlag::shift;
    if (state & controlMask)
        modifiers |= ModifierFlag::control;
    if (state & mod1Mask)
        modifiers |= ModifierFlag::option;
    if (state & mod4Mask)
        modifiers |= ModifierFlag::command;
    return modifiers;
}

// The reverse of modifiersForXState for the four shared modifiers. The function flag has no mask
// here, so it leaves no trace in the result.
unsigned xModifierMask(quint64 modifiers)
{
    unsigned mask = 0;
    if (modifiers & ModifierFlag::shift)
        mask |= shiftMask;
    if (modifiers & ModifierFlag::control)
        mask |= controlMask;
    if (modifiers & ModifierFlag::option)
        mask |= mod1Mask;
    if (modifiers & ModifierFlag::command)
        mask |= mod4Mask;
    return mask;
}

} // namespace qelo::app
