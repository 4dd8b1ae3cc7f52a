#pragma once

#include "llm/SettingsValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace qelo::text {

enum class TranslatorError { unavailable };

using Translations = QList<std::optional<QString>>;

// Translates batches of texts on the machine. No system translation service exists on this platform, so only
// the same-language case succeeds (the texts come back unchanged); every other pair reports `unavailable` and
// the callers take the language-model road.
class Translator
{
public:
    virtual ~Translator() = default;

    std::expected<Translations, TranslatorError> translate(const QStringList &texts,
                                                           const std::optional<QString> &sourceHint,
                                                           llm::TranslationTarget target);

    // The source language: the hint when given, else the text's dominant language by CLD2. Cantonese and
    // unspecified Chinese count as Traditional Chinese.
    static std::optional<QString> detectSourceLanguage(const std::optional<QString> &hint, const QString &text);

    // A language identifier reduced to what tells languages apart ("en-US" → "en", "zh-Hans" → "zh").
    static QString minimalIdentifier(const QString &language);

protected:
    // Translates `texts` from `source` when that pair is installed. There is none here.
    virtual std::expected<Translations, TranslatorError> translateInstalledPair(const QStringList &texts,
                                                                                const QString &source,
                                                                                llm::TranslationTarget target);
};

} // namespace qelo::text
