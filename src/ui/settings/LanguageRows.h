#pragma once

#include "app/SettingsEnums.h"

#include <QString>
#include <QtTypes>

#include <optional>

// The language page's rows that need a language model, and the limits of its subtitle line length.
namespace qelo::ui::settings {

struct PolishRow
{
    QString detail;
    bool enabled = false;
    friend bool operator==(const PolishRow &, const PolishRow &) = default;
};
PolishRow polishRow(bool hasLanguageModel);
std::optional<QString> cantoneseWarning(bool hasLanguageModel, app::CantoneseStyle style);

inline constexpr qint64 minSubtitleChars = 10;
inline constexpr qint64 maxSubtitleChars = 42;

} // namespace qelo::ui::settings
