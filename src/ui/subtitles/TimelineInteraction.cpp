/*
 * Turns pointer, wheel and pinch input into requests and view changes, without editing a cue. The
 * hit tests convert x to a time through the scene's viewport and let cuesNear narrow the list, so
 * the cues must be in start order. A gesture picks its mode in the first changed() after a press
 * and keeps it until ended() clears it; without that call the next press would continue the old
 * drag.
 */
#include "ui/subtitles/TimelineInteraction.h"

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

namespace {

// The start is tested first, so it wins on a very narrow cue. At 60 points per second a 0.05 s cue
// is 3 points wide, and with a slop of 6 a press exactly on its end still grabs the start.
std::optional<DragMode> edgeOf(const TimelineScene &scene, const store::TranscriptSegment &cue, double x)
{
    const double slop = scene.bands.edgeSlop;
    if (std::abs(scene.view.xAt(cue.start) - x) <= slop)
        return DragMode{DragMode::Kind::start, cue.id};
    if (std::abs(scene.view.xAt(cue.end) - x) <= slop)
        return DragMode{DragMode::Kind::end, cue.id};
    return std::nullopt;
}

// Non-precise wheels move in steps; a step pans as far as 12 points of a precise device, and zooms like
// 10 points of one, so that one notch zooms by about 10 %.
constexpr double panPerStep = 12;
constexpr double zoomPerStep = 10;

} // namespace

std::optional<DragMode> hitTestCue(const TimelineScene &scene, double x)
{
    // Only cues with an edge within the grab distance (a little more, for rounding) can answer.
    const double time = scene.view.timeAt(x);
    // Converts the slop from points to seconds: 6 points at scale 60 give 0.101 s. This only
    // preselects cues; edgeOf makes the exact decision in points.
    const double reach = scene.bands.edgeSlop / scene.view.scale * 1.01;
    const auto [first, stop] = cuesNear(scene.cues, time - reach, time + reach, scene.longestCue);
    const auto near = std::ranges::subrange(scene.cues.begin() + first, scene.cues.begin() + stop);
    // Where one cue ends as the next starts, both edges match the same x. Trying the selected cue
    // first lets the user grab its edge; otherwise list order decides and the earlier cue's end
    // wins.
    if (scene.selection) {
        for (const store::TranscriptSegment &cue : near) {
            if (cue.id == *scene.selection) {
                if (auto edge = edgeOf(scene, cue, x))
                    return edge;
                break;
            }
        }
    }
    for (const store::TranscriptSegment &cue : near) {
        if (scene.selection && cue.id == *scene.selection)
            continue;
        if (auto edge = edgeOf(scene, cue, x))
            return edge;
    }
    return std::nullopt;
}

std::optional<qsizetype> cueUnderX(const TimelineScene &scene, double x)
{
    const double time = scene.view.timeAt(x);
    const auto [first, stop] = cuesNear(scene.cues, time, time, scene.longestCue);
    // Walks backwards so that, of overlapping cues, the one later in the list is found first.
    for (qsizetype i = stop - 1; i >= first; --i) {
        const store::TranscriptSegment &cue = scene.cues.at(i);
        if (cue.start <= time && time <= cue.end)
            return i;
    }
    return std::nullopt;
}

bool showsResizeCursor(const TimelineScene &scene, QPointF position)
{
    return position.y() >= scene.bands.cueTop() && hitTestCue(scene, position.x()).has_value();
}

QList<TimelineRequest> TimelineGesture::changed(const TimelineScene &scene, QPointF position, QPointF pressedAt)
{
    using Kind = TimelineRequest::Kind;
    QList<TimelineRequest> requests;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a negative duration pins the time to 0.
    const double t = std::clamp(scene.view.timeAt(position.x()), 0.0, std::max(scene.duration, 0.0));
    // The mode is chosen once, from where the press began rather than where the pointer is now, so
    // crossing other cues later does not change the target.
    if (!m_drag) {
        if (pressedAt.y() < scene.bands.cueTop()) {
            m_drag = DragMode{DragMode::Kind::scrub, {}};
        } else if (std::optional<DragMode> edge = hitTestCue(scene, pressedAt.x())) {
            m_drag = edge;
            requests.append({Kind::select, edge->id, 0});
        } else if (std::optional<qsizetype> under = cueUnderX(scene, pressedAt.x())) {
            const store::TranscriptSegment &cue = scene.cues.at(*under);
            // Remembers where inside the cue it was grabbed, so that it does not jump to the
            // pointer. Pressed at 10.4 s on a cue starting at 10 s, grab is 0.4; with the pointer
            // at 12 s the requested start is 11.6 s.
            m_drag = DragMode{DragMode::Kind::move, cue.id, scene.view.timeAt(pressedAt.x()) - cue.start, false};
        } else {
            m_drag = DragMode{DragMode::Kind::scrub, {}};
        }
    }
    switch (m_drag->kind) {
    case DragMode::Kind::start:
        requests.append({Kind::setStart, m_drag->id, t});
        break;
    case DragMode::Kind::end:
        requests.append({Kind::setEnd, m_drag->id, t});
        break;
    case DragMode::Kind::scrub:
        requests.append({Kind::seek, {}, t});
        break;
    case DragMode::Kind::move:
        // Up to 3 points of travel still count as a click, which ended() handles. Once passed, the
        // threshold no longer applies, even if the pointer comes back.
        if (!m_drag->moved && std::abs(position.x() - pressedAt.x()) <= 3)
            break;
        if (!m_drag->moved)
            requests.append({Kind::select, m_drag->id, 0});
        m_drag->moved = true;
        // Only the pointer time is clamped, so the requested start can be negative: pointer at 0
        // with a grab of 0.4 asks for -0.4.
        requests.append({Kind::move, m_drag->id, t - m_drag->grab});
        break;
    }
    return requests;
}

QList<TimelineRequest> TimelineGesture::ended(const TimelineScene &scene)
{
    QList<TimelineRequest> requests;
    // A press on a cue that never became a move is a click: it selects the cue and seeks to its
    // start. If the cue has left the list meanwhile, only the selection is requested.
    if (m_drag && m_drag->kind == DragMode::Kind::move && !m_drag->moved) {
        requests.append({TimelineRequest::Kind::select, m_drag->id, 0});
        for (const store::TranscriptSegment &cue : scene.cues) {
            if (cue.id == m_drag->id) {
                requests.append({TimelineRequest::Kind::seek, {}, cue.start});
                break;
            }
        }
    }
    m_drag.reset();
    return requests;
}

TimelineScroll wheelAction(const TimelineViewport &view, bool hovering, const WheelInput &wheel)
{
    if (!hovering)
        return std::monostate{};
    if (wheel.zoomModifier) {
        const double delta = wheel.precise ? wheel.delta.y() : wheel.delta.y() * zoomPerStep;
        return TimelineZoom{std::pow(1.01, delta), view.start + view.width * 0.5 / view.scale};
    }
    // Pans by the stronger axis alone; on a tie the vertical one counts.
    const double delta = std::abs(wheel.delta.x()) > std::abs(wheel.delta.y()) ? wheel.delta.x() : wheel.delta.y();
    const double amount = wheel.precise ? delta : delta * panPerStep;
    // A positive delta moves the view towards earlier times: one wheel step at scale 60 gives -12
    // / 60 = -0.2 s.
    return TimelinePan{-amount / view.scale};
}

TimelineScroll pinchAction(const TimelineViewport &view, bool hovering, double magnification)
{
    if (!hovering)
        return std::monostate{};
    return TimelineZoom{magnification + 1, view.start + view.width * 0.5 / view.scale};
}

} // namespace qelo::ui::subtitles
