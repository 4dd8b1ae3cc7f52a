#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The setting values the language-model and text code reads. They mirror the settings enumerations one to one
// so that callers can hand in a snapshot of the settings as plain values.
namespace qelo::llm {

enum class SpokenLanguage { autoDetect, cantonese, mandarin, english, japanese, korean };
enum class CantoneseStyle { colloquial, written };
enum class ChineseScript { followSystem, traditionalHK, traditionalTW, simplified };
enum class TranslationTarget { english, traditionalChinese, simplifiedChinese, japanese, korean, french, german, spanish };
enum class LLMBackend { automatic, appleIntelligence, mlx };

// The concrete script for `followSystem`, decided by the first Chinese entry of the preferred languages.
ChineseScript resolved(ChineseScript script, const QStringList &preferredLanguages);
ChineseScript resolved(ChineseScript script);

// The language identifier handed to the translator ("en", "zh-Hant", …).
QString rawValue(TranslationTarget target);
// The language's name as the interface shows it, also used in model instructions.
QString displayName(TranslationTarget target);

// The recognizer's language code for a spoken language; none for automatic detection.
std::optional<QString> recognizerCode(SpokenLanguage language);

} // namespace qelo::llm
