/*
 * Finds out whether a batch of texts needs translating and hands it on if so. One source language
 * is settled for the whole batch and compared with the target in reduced form; if they agree, the
 * texts are returned as they are. Other pairs go to a virtual method, which reports unavailable
 * unless a subclass overrides it.
 */
#include "text/Translator.h"

#include <QRegularExpression>

#include <cld2/public/compact_lang_det.h>

#include <algorithm>

namespace qelo::text {

std::expected<Translations, TranslatorError> Translator::translate(const QStringList &texts,
                                                                   const std::optional<QString> &sourceHint,
                                                                   llm::TranslationTarget target)
{
    // The first text that is not empty stands for the whole batch in language detection. A batch
    // of empty texts gives no clue and is reported as unavailable.
    const auto firstText = std::find_if(texts.begin(), texts.end(), [](const QString &t) { return !t.isEmpty(); });
    if (firstText == texts.end())
        return std::unexpected(TranslatorError::unavailable);
    const std::optional<QString> source = detectSourceLanguage(sourceHint, *firstText);
    if (!source)
        return std::unexpected(TranslatorError::unavailable);
    // Both sides are reduced first, so a source of "en-GB" and a target of "en" count as the same
    // language.
    if (minimalIdentifier(*source) == minimalIdentifier(llm::rawValue(target)))
        return Translations(texts.begin(), texts.end());
    return translateInstalledPair(texts, *source, target);
}

std::optional<QString> Translator::detectSourceLanguage(const std::optional<QString> &hint, const QString &text)
{
    QString code;
    if (hint) {
        code = *hint;
    } else {
        const QByteArray utf8 = text.toUtf8();
        // The summary call answers "unknown" for text too short to tell, where the plain call guesses English.
        CLD2::Language top3[3];
        int percents[3];
        int textBytes = 0;
        bool reliable = false;
        const CLD2::Language language = CLD2::ExtDetectLanguageSummary(utf8.constData(), int(utf8.size()), true, top3,
                                                                       percents, &textBytes, &reliable);
        if (language == CLD2::UNKNOWN_LANGUAGE)
            return std::nullopt;
        // CLD2 names Simplified Chinese "zh"; the recognizer's "zh" below means Chinese of either script.
        if (language == CLD2::CHINESE)
            return QStringLiteral("zh-Hans");
        code = QString::fromLatin1(CLD2::LanguageCode(language));
    }
    // Applies to hints and detected codes alike, so a hint of "yue" is compared as Traditional
    // Chinese.
    if (code == u"yue" || code == u"zh" || code == u"zh-Hant")
        return QStringLiteral("zh-Hant");
    return code;
}

QString Translator::minimalIdentifier(const QString &language)
{
    const QStringList parts = language.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    const QString base = parts.first().toLower();
    if (base == u"zh") {
        // For Chinese the script is kept apart: "zh_TW" and "zh-Hant-HK" become "zh-Hant", while
        // "zh-CN" becomes "zh". Region codes must be in capitals; "Hant" matches in any case.
        const bool traditional = std::any_of(parts.begin() + 1, parts.end(), [](const QString &part) {
            return part.compare(u"Hant", Qt::CaseInsensitive) == 0 || part == u"TW" || part == u"HK" || part == u"MO";
        });
        return traditional ? QStringLiteral("zh-Hant") : base;
    }
    return base;
}

std::expected<Translations, TranslatorError> Translator::translateInstalledPair(const QStringList &, const QString &,
                                                                                llm::TranslationTarget)
{
    return std::unexpected(TranslatorError::unavailable);
}

} // namespace qelo::text
