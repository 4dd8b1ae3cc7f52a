#include "common/TimeText.h"

#include <cmath>

namespace qelo::common {

namespace {

// Callers pass finite times; anything that is not a sensible duration is shown as zero, and absurdly large
// values are held below what a 64-bit count of milliseconds can carry.
double sanitizedSeconds(double seconds)
{
    constexpr double largest = 1e15;
    if (!(seconds > 0))
        return 0;
    return std::isfinite(seconds) ? std::min(seconds, largest) : largest;
}

} // namespace

QString clockText(double seconds)
{
    const auto whole = static_cast<qint64>(std::trunc(sanitizedSeconds(seconds)));
    if (whole < 3600)
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole % 3600 / 60, whole % 60);
}

QString cueTimestamp(double seconds, QStringView separator)
{
    const qint64 millis = std::llround(sanitizedSeconds(seconds) * 1000);
    const qint64 hours = millis / 3'600'000;
    const qint64 minutes = millis / 60'000 - 60 * hours;
    const qint64 secs = millis / 1000 - 60 * (millis / 60'000);
    const qint64 fraction = millis % 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, secs) + separator
        + QString::asprintf("%03lld", fraction);
}

} // namespace qelo::common
