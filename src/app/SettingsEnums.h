#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qelo::app {

// The user's choices. Each enumeration's raw value is the string the settings file holds; reading one back
// matches raw values exactly (case-sensitive, untrimmed). Cases are declared in the order pickers list them.

enum class SpokenLanguage { autoDetect, cantonese, mandarin, english, japanese, korean };
enum class CantoneseStyle { colloquial, written };
enum class ChineseScript { followSystem, traditionalHK, traditionalTW, simplified };
enum class DictationMode { both, holdToTalk, toggle };
enum class InsertionMethod { paste, clipboardOnly };
enum class TranslationTarget { english, traditionalChinese, simplifiedChinese, japanese, korean, french, german, spanish };
enum class LLMBackend { automatic, onDevice, localModel };
enum class AppearanceMode { system, light, dark };
enum class InterfaceLanguage { system, traditionalChinese, english };
enum class SoundStyle { blip, analog, wood, glass, chip, soft, system, off };
// Not stored itself: derived from two stored booleans of the settings.
enum class CapsuleVisibility { always, whileRecording, never };
// The look of the floating capsule; its raw value is the case name.
enum class CapsuleStyle { module, led, dot, sequencer };

template <typename E>
struct EnumCase
{
    E value;
    const char *raw;
};

// The raw-value table of an enumeration, in declaration order, and whether it is JSON-codable. Every
// enumeration of the program that is stored or exchanged as a string declares its table with QELO_RAW_VALUES
// (at global scope, with the type's full name) and gets rawValue, fromRawValue and allCases from here.
template <typename E>
struct SettingsEnum;

} // namespace qelo::app

#define QELO_RAW_VALUES(Type, codable, ...)                                                                      \
    template <>                                                                                                   \
    struct qelo::app::SettingsEnum<Type>                                                                          \
    {                                                                                                             \
        using enum Type;                                                                                          \
        static constexpr qelo::app::EnumCase<Type> cases[] = {__VA_ARGS__};                                       \
        static constexpr bool jsonCodable = codable;                                                              \
    }

QELO_RAW_VALUES(qelo::app::SpokenLanguage, true, {autoDetect, "auto"}, {cantonese, "cantonese"}, {mandarin, "mandarin"},
                   {english, "english"}, {japanese, "japanese"}, {korean, "korean"});
QELO_RAW_VALUES(qelo::app::CantoneseStyle, true, {colloquial, "colloquial"}, {written, "written"});
QELO_RAW_VALUES(qelo::app::ChineseScript, true, {followSystem, "followSystem"}, {traditionalHK, "traditionalHK"},
                   {traditionalTW, "traditionalTW"}, {simplified, "simplified"});
QELO_RAW_VALUES(qelo::app::DictationMode, true, {both, "both"}, {holdToTalk, "holdToTalk"}, {toggle, "toggle"});
QELO_RAW_VALUES(qelo::app::InsertionMethod, true, {paste, "paste"}, {clipboardOnly, "clipboardOnly"});
QELO_RAW_VALUES(qelo::app::TranslationTarget, true, {english, "en"}, {traditionalChinese, "zh-Hant"},
                   {simplifiedChinese, "zh-Hans"}, {japanese, "ja"}, {korean, "ko"}, {french, "fr"},
                   {german, "de"}, {spanish, "es"});
QELO_RAW_VALUES(qelo::app::LLMBackend, true, {automatic, "automatic"}, {onDevice, "appleIntelligence"},
                   {localModel, "mlx"});
QELO_RAW_VALUES(qelo::app::AppearanceMode, true, {system, "system"}, {light, "light"}, {dark, "dark"});
QELO_RAW_VALUES(qelo::app::InterfaceLanguage, false, {system, "system"}, {traditionalChinese, "zh-Hant"},
                   {english, "en"});
QELO_RAW_VALUES(qelo::app::SoundStyle, true, {blip, "blip"}, {analog, "analog"}, {wood, "wood"}, {glass, "glass"},
                   {chip, "chip"}, {soft, "soft"}, {system, "system"}, {off, "off"});
QELO_RAW_VALUES(qelo::app::CapsuleVisibility, false, {always, "always"}, {whileRecording, "whileRecording"},
                   {never, "never"});
QELO_RAW_VALUES(qelo::app::CapsuleStyle, false, {module, "module"}, {led, "led"}, {dot, "dot"}, {sequencer, "sequencer"});


namespace qelo::app {

template <typename E>
concept SettingsEnumeration = requires { SettingsEnum<E>::cases; };

template <SettingsEnumeration E>
QString rawValue(E value)
{
    for (const auto &entry : SettingsEnum<E>::cases) {
        if (entry.value == value)
            return QString::fromLatin1(entry.raw);
    }
    return {};
}

template <SettingsEnumeration E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto &entry : SettingsEnum<E>::cases) {
        if (raw == QLatin1StringView(entry.raw))
            return entry.value;
    }
    return std::nullopt;
}

template <SettingsEnumeration E>
QList<E> allCases()
{
    QList<E> values;
    for (const auto &entry : SettingsEnum<E>::cases)
        values.append(entry.value);
    return values;
}

// The JSON form of a codable enumeration is its raw-value string.
template <SettingsEnumeration E>
    requires(SettingsEnum<E>::jsonCodable)
QJsonValue toJson(E value)
{
    return rawValue(value);
}

template <SettingsEnumeration E>
    requires(SettingsEnum<E>::jsonCodable)
std::optional<E> enumFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return fromRawValue<E>(value.toString());
}

// Localized display texts; the Traditional Chinese text is the translation key and the fallback.
QString displayName(SpokenLanguage language);
QString displayName(TranslationTarget target);
QString displayName(SoundStyle style);

// A concrete script (never followSystem). followSystem is decided by the first of the preferred interface
// languages that names a Chinese variety; Hong Kong Traditional when none does.
ChineseScript resolved(ChineseScript script, const QStringList &preferredLanguages);
// The same, with the user's preferred interface languages as the desktop reports them.
ChineseScript resolved(ChineseScript script);

} // namespace qelo::app
