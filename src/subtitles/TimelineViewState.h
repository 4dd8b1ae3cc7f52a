#pragma once

namespace qelo::subtitles {

// What the timeline view keeps for itself and the viewport model does not share: whether the pointer is
// over the canvas (the view shows the hover line and time only then).
struct TimelineViewState
{
    bool hovering = false;
};

} // namespace qelo::subtitles
