/*
 * Maps spoken languages to recognizer codes in a switch without a default, so compilers can warn
 * about an unhandled enumerator.
 */
#include "llm/SettingsValues.h"

namespace qelo::llm {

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
    // Reached only by a value outside the enumerators above.
    return std::nullopt;
}

} // namespace qelo::llm
