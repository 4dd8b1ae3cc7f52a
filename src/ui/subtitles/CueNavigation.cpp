/*
 * Small decisions on which cue to select, where to seek and when the list may scroll, made from
 * the arguments alone except for the tracker's memory.
 */
#include "ui/subtitles/CueNavigation.h"

#include <algorithm>

namespace qelo::ui::subtitles {

std::optional<qsizetype> stepSelectionTarget(std::optional<qsizetype> index, int step, qsizetype count)
{
    const qsizetype target = index ? *index + step : 0;
    if (target < 0 || target >= count)
        return std::nullopt;
    return target;
}

double seekFiveTarget(double currentTime, double duration, double delta)
{
    // Zero is applied last and wins: 3 seconds less 5 gives 0.
    return std::max(std::min(currentTime + delta, duration), 0.0);
}

bool shouldFollowPlayingCue(std::optional<QUuid> playing, bool isPlaying, bool editingField)
{
    return playing && isPlaying && !editingField;
}

bool shouldRevealSelection(std::optional<QUuid> selection, bool editingField)
{
    return selection && !editingField;
}

bool PlayingCueTracker::update(std::optional<QUuid> cue)
{
    // An initial "no cue" equals the empty m_last, so m_reported lets it through once.
    if (m_reported && m_last == cue)
        return false;
    m_reported = true;
    m_last = cue;
    return true;
}

} // namespace qelo::ui::subtitles
