#pragma once

#include "common/ScriptKind.h"
#include "llm/SettingsValues.h"

#include <QString>

#include <optional>

namespace qelo::text {

using qelo::ScriptKind;
using qelo::detectScript;

// Whether any code point is a Han ideograph (U+3400–U+9FFF or the supplementary ideograph planes).
bool containsHan(QStringView text);

// The text in the chosen script through OpenCC (s2hk, s2twp or t2s). Text without Han comes back untouched
// and never loads a converter; a converter that fails to load leaves text as it is for the rest of the run.
QString convertScript(const QString &text, llm::ChineseScript script);

// Hong Kong copula: 系 becomes 係 unless a neighbour makes it part of a compound word (體系, 系統, …).
QString fixCantoneseHai(const QString &text);

// ASCII , . ? ! : ; after a CJK character become full-width (decimal points stay), and spaces after a
// full-width mark go.
QString fullWidthPunctuation(const QString &text);

} // namespace qelo::text
