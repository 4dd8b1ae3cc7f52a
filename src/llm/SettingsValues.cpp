#include "llm/SettingsValues.h"

#include <QCoreApplication>
#include <QLocale>

namespace qelo::llm {

ChineseScript resolved(ChineseScript script, const QStringList &preferredLanguages)
{
    if (script != ChineseScript::followSystem)
        return script;
    for (const QString &entry : preferredLanguages) {
        const QString language = entry.toLower().replace(u'_', u'-');
        if (language.startsWith(u"zh-hans") || language == u"zh-cn" || language.startsWith(u"zh-sg"))
            return ChineseScript::simplified;
        if (language.startsWith(u"zh-hant-tw") || language == u"zh-tw")
            return ChineseScript::traditionalTW;
        if (language.startsWith(u"zh") || language.startsWith(u"yue"))
            return ChineseScript::traditionalHK;
    }
    return ChineseScript::traditionalHK;
}

ChineseScript resolved(ChineseScript script)
{
    if (script != ChineseScript::followSystem)
        return script;
    return resolved(script, QLocale::system().uiLanguages());
}

QString rawValue(TranslationTarget target)
{
    switch (target) {
    case TranslationTarget::english: return QStringLiteral("en");
    case TranslationTarget::traditionalChinese: return QStringLiteral("zh-Hant");
    case TranslationTarget::simplifiedChinese: return QStringLiteral("zh-Hans");
    case TranslationTarget::japanese: return QStringLiteral("ja");
    case TranslationTarget::korean: return QStringLiteral("ko");
    case TranslationTarget::french: return QStringLiteral("fr");
    case TranslationTarget::german: return QStringLiteral("de");
    case TranslationTarget::spanish: return QStringLiteral("es");
    }
    return {};
}

QString displayName(TranslationTarget target)
{
    switch (target) {
    case TranslationTarget::english: return QCoreApplication::translate("TranslationTarget", "英文");
    case TranslationTarget::traditionalChinese: return QCoreApplication::translate("TranslationTarget", "繁體中文");
    case TranslationTarget::simplifiedChinese: return QCoreApplication::translate("TranslationTarget", "簡體中文");
    case TranslationTarget::japanese: return QCoreApplication::translate("TranslationTarget", "日文");
    case TranslationTarget::korean: return QCoreApplication::translate("TranslationTarget", "韓文");
    case TranslationTarget::french: return QCoreApplication::translate("TranslationTarget", "法文");
    case TranslationTarget::german: return QCoreApplication::translate("TranslationTarget", "德文");
    case TranslationTarget::spanish: return QCoreApplication::translate("TranslationTarget", "西班牙文");
    }
    return {};
}

std::optional<QString> recognizerCode(SpokenLanguage language)
{
    switch (language) {
    case SpokenLanguage::autoDetect: return std::nullopt;
    case SpokenLanguage::cantonese: return QStringLiteral("yue");
    case SpokenLanguage::mandarin: return QStringLiteral("zh");
    case SpokenLanguage::english: return QStringLiteral("en");
    case SpokenLanguage::japanese: return QStringLiteral("ja");
    case SpokenLanguage::korean: return QStringLiteral("ko");
    }
    return std::nullopt;
}

} // namespace qelo::llm
