/*
 * Gives the settings' enum values their display names in the interface language, and turns the
 * "follow the system" choice of Chinese script into a concrete one. The names are Chinese source
 * texts looked up at run time, so they appear unchanged when no translation is installed. The
 * script is found by walking a list of preferred languages in order.
 */
#include "app/SettingsEnums.h"

#include <QCoreApplication>
#include <QLocale>

namespace qelo::app {

namespace {

QString translated(const char *text)
{
    // The text is a variable here, which the translation tools cannot extract; the
    // QT_TRANSLATE_NOOP marks below list the texts for them. The context must be the same in both
    // places, or the lookup finds nothing.
    return QCoreApplication::translate("SettingsEnums", text);
}

// Expects lower case with hyphens, as resolved() prepares it. The specific tests must come before
// the general "zh" one, which would otherwise claim Simplified and Taiwan identifiers too. What
// remains, such as "zh-hk", "zh-hant" or a bare "zh", counts as Hong Kong.
std::optional<ChineseScript> scriptForLanguage(const QString &language)
{
    if (language.startsWith(u"zh-hans") || language == u"zh-cn" || language.startsWith(u"zh-sg"))
        return ChineseScript::simplified;
    if (language.startsWith(u"zh-hant-tw") || language == u"zh-tw")
        return ChineseScript::traditionalTW;
    if (language.startsWith(u"zh") || language.startsWith(u"yue"))
        return ChineseScript::traditionalHK;
    return std::nullopt;
}

} // namespace

QString displayName(SpokenLanguage language)
{
    switch (language) {
    case SpokenLanguage::autoDetect: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "自動偵測"));
    case SpokenLanguage::cantonese: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "廣東話"));
    case SpokenLanguage::mandarin: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "普通話"));
    case SpokenLanguage::english: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "英文"));
    case SpokenLanguage::japanese: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "日文"));
    case SpokenLanguage::korean: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "韓文"));
    }
    // Reached only by a value outside the enum, such as one cast from a number. The switch has no
    // default, so compilers can warn about a newly added value without a case.
    return {};
}

// Texts that also occur among the spoken languages, such as "英文", share one translation, because
// the context is the same.
QString displayName(TranslationTarget target)
{
    switch (target) {
    case TranslationTarget::english: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "英文"));
    case TranslationTarget::traditionalChinese: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "繁體中文"));
    case TranslationTarget::simplifiedChinese: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "簡體中文"));
    case TranslationTarget::japanese: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "日文"));
    case TranslationTarget::korean: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "韓文"));
    case TranslationTarget::french: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "法文"));
    case TranslationTarget::german: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "德文"));
    case TranslationTarget::spanish: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "西班牙文"));
    }
    return {};
}

QString displayName(SoundStyle style)
{
    switch (style) {
    case SoundStyle::blip: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "合成器短音"));
    case SoundStyle::analog: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "類比掃頻"));
    case SoundStyle::wood: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "木琴"));
    case SoundStyle::glass: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "玻璃鐘"));
    case SoundStyle::chip: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "8-bit"));
    case SoundStyle::soft: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "輕觸"));
    case SoundStyle::system: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "系統內建"));
    case SoundStyle::off: return translated(QT_TRANSLATE_NOOP("SettingsEnums", "不播放"));
    }
    return {};
}

ChineseScript resolved(ChineseScript script, const QStringList &preferredLanguages)
{
    // An explicit choice is returned as it is, whatever the languages say.
    if (script != ChineseScript::followSystem)
        return script;
    for (const QString &language : preferredLanguages) {
        // Accepts both spellings: for "en_US", "zh_TW" the first becomes "en-us" and names no
        // script, the second becomes "zh-tw" and gives traditionalTW.
        const QString identifier = language.toLower().replace(u'_', u'-');
        if (const auto concrete = scriptForLanguage(identifier))
            return *concrete;
    }
    // Also the answer for an empty list or one without any Chinese entry.
    return ChineseScript::traditionalHK;
}

// Asks the desktop for its languages on each call and keeps no result.
ChineseScript resolved(ChineseScript script)
{
    return resolved(script, QLocale::system().uiLanguages());
}

} // namespace qelo::app
