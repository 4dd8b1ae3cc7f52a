#pragma once

#include <QString>

namespace qelo::common {

// A duration or position as "m:ss", or "h:mm:ss" from one hour on. Whole seconds are taken by truncation;
// negative and non-numeric values count as zero.
QString clockText(double seconds);

// A subtitle cue time "hh:mm:ss" + separator + "mmm" ("," for SRT, "." for WebVTT), rounded to the nearest
// millisecond. Hours are never wrapped.
QString cueTimestamp(double seconds, QStringView separator);

} // namespace qelo::common
