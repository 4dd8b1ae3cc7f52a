#pragma once

#include <QString>

#include <optional>

// The time-shift field of the editor.
namespace qelo::ui::subtitles {

// The time-shift field's seconds: "+" signs removed, then a whole C-locale decimal; none for anything else,
// for 0 and for values that are not finite.
std::optional<double> parseShift(const QString &text);

} // namespace qelo::ui::subtitles
