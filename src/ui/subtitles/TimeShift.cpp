#include "ui/subtitles/TimeShift.h"

#include <charconv>
#include <cmath>

namespace qelo::ui::subtitles {

std::optional<double> parseShift(const QString &text)
{
    QString cleaned = text;
    cleaned.remove(u'+');
    const QByteArray bytes = cleaned.toLatin1();
    if (bytes.isEmpty() || cleaned.size() != bytes.size())
        return std::nullopt;
    // from_chars reads no blanks, no hex and no leading "+"; it does read "inf" and "nan", refused below.
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value) || value == 0)
        return std::nullopt;
    return value;
}

} // namespace qelo::ui::subtitles
