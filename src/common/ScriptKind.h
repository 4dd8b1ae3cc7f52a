#pragma once

#include <QString>

#include <optional>

namespace qelo {

enum class ScriptKind { chinese, japanese, korean, unknown };

// Chinese, Japanese, Korean or none of them, by counting kana, Hangul and Han; a hint of "ja" or "ko" decides
// at once. The one place that tells these scripts apart: text processing, reading limits and the subtitle
// line limit all ask here.
ScriptKind detectScript(QStringView text, const std::optional<QString> &hint = std::nullopt);

} // namespace qelo
