/*
 * Picks the shorter of two waits: the quiet time and what is left of the limit on unsaved edits.
 */
#include "ui/subtitles/SaveTiming.h"

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

int nextSaveDelayMs(double now, double firstUnsaved, int quietMs, double longestUnsavedSeconds)
{
    const double left = (firstUnsaved + longestUnsavedSeconds - now) * 1000;
    if (!(left > 0))
        return 0;
    return std::min(quietMs, int(std::floor(left)));
}

} // namespace qelo::ui::subtitles
