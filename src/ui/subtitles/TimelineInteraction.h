#pragma once

#include "ui/subtitles/TimelineLayout.h"

#include <QPointF>
#include <QUuid>

#include <limits>
#include <optional>
#include <variant>

namespace qelo::ui::subtitles {

// What a gesture on the timeline is doing.
struct DragMode
{
    enum class Kind { start, end, move, scrub };

    Kind kind = Kind::scrub;
    QUuid id;
    // For a move: seconds from the cue's start to where the press began, and whether it has moved yet.
    double grab = 0;
    bool moved = false;

    friend bool operator==(const DragMode &, const DragMode &) = default;
};

// What the timeline asks of its owner; it never edits a cue itself.
struct TimelineRequest
{
    enum class Kind { seek, select, setStart, setEnd, move };

    Kind kind = Kind::seek;
    QUuid id;
    double time = 0;

    friend bool operator==(const TimelineRequest &, const TimelineRequest &) = default;
};

// The inputs a gesture is judged against, read afresh at every event.
struct TimelineScene
{
    const qelo::subtitles::CueList &cues;
    std::optional<QUuid> selection;
    TimelineViewport view;
    TimelineBands bands;
    double duration = 0;
    // No cue lasts longer: only the cues near the pointer are looked at.
    double longestCue = std::numeric_limits<double>::infinity();
};

// The cue edge within the grab distance of x: the selected cue's edges first, a start before an end.
std::optional<DragMode> hitTestCue(const TimelineScene &scene, double x);
// The cue whose span (ends included) holds the time at x; the later cue wins where cues overlap.
std::optional<qsizetype> cueUnderX(const TimelineScene &scene, double x);
// True where the pointer would grab an edge: the left-right resize cursor.
bool showsResizeCursor(const TimelineScene &scene, QPointF position);

// The press-drag-release state machine of the timeline's canvas.
class TimelineGesture
{
public:
    // Every change of a gesture, the press included: `position` is now, `pressedAt` where the press began.
    QList<TimelineRequest> changed(const TimelineScene &scene, QPointF position, QPointF pressedAt);
    QList<TimelineRequest> ended(const TimelineScene &scene);
    std::optional<DragMode> mode() const { return m_drag; }

private:
    std::optional<DragMode> m_drag;
};

// What a wheel or pinch over the timeline does.
struct TimelineZoom
{
    double factor = 1;
    double anchor = 0;
};
struct TimelinePan
{
    double seconds = 0;
};
using TimelineScroll = std::variant<std::monostate, TimelineZoom, TimelinePan>;

struct WheelInput
{
    // Pixel deltas when the device reports them (touchpads), else wheel steps (angle ÷ 120).
    QPointF delta;
    bool precise = false;
    bool zoomModifier = false;
};

// Nothing while the pointer is elsewhere; a zoom about the canvas middle with the zoom modifier; a pan otherwise.
TimelineScroll wheelAction(const TimelineViewport &view, bool hovering, const WheelInput &wheel);
TimelineScroll pinchAction(const TimelineViewport &view, bool hovering, double magnification);

} // namespace qelo::ui::subtitles
