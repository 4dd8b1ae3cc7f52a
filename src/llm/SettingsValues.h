#pragma once

#include "app/SettingsEnums.h"

#include <QString>

#include <optional>

// The setting enumerations the language-model and text code reads.
namespace qelo::llm {

using app::CantoneseStyle;
using app::ChineseScript;
using app::LLMBackend;
using app::SpokenLanguage;
using app::TranslationTarget;
using app::displayName;
using app::rawValue;
using app::resolved;

// The recognizer's language code for a spoken language; none for automatic detection.
std::optional<QString> recognizerCode(SpokenLanguage language);

} // namespace qelo::llm
