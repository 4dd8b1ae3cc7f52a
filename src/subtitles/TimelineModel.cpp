/*
 * Moves and zooms a window of time over the media. The setters drop unchanged and non-finite
 * values, so a signal means a real change. Zooming and following set the start first and then
 * clamp it, which can emit startChanged twice.
 */
#include "subtitles/TimelineModel.h"

#include "subtitles/MonotonicClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelo::subtitles {

TimelineModel::TimelineModel(Clock clock, QObject *parent)
    : QObject(parent),
      m_clock(clock ? std::move(clock) : Clock(monotonicSeconds)),
      m_lastManualScroll(-std::numeric_limits<double>::infinity())
{
}

void TimelineModel::setScale(double scale)
{
    if (m_scale == scale || !std::isfinite(scale) || scale <= 0)
        return;
    m_scale = scale;
    emit scaleChanged();
}

void TimelineModel::setStart(double start)
{
    if (m_start == start || !std::isfinite(start))
        return;
    m_start = start;
    emit startChanged();
}

void TimelineModel::setWidth(double width)
{
    if (m_width == width || !std::isfinite(width))
        return;
    m_width = width;
    emit widthChanged();
}

void TimelineModel::clampStart(double duration)
{
    const double lower = std::max(m_start, 0.0);
    // At 600 points and scale 60 the span is 10 s: 100 s of media allows a start up to 91, and
    // media under 9 s stays at 0.
    const double upper = std::max(duration - 0.9 * visibleSpan(), 0.0);
    setStart(std::min(lower, upper));
}

void TimelineModel::zoomTimeline(double factor, double anchor, double duration)
{
    const double oldStart = m_start;
    const double oldScale = m_scale;
    const double newScale = std::min(std::max(oldScale * factor, minimumScale), maximumScale);
    setScale(newScale);
    // Zooming from 60 to 120 around 5 s with start 0 gives 2.5, and the anchor stays at x 300.
    setStart(anchor - (anchor - oldStart) * oldScale / newScale);
    clampStart(duration);
}

void TimelineModel::followPlayhead(double time, double duration)
{
    if (m_clock() - m_lastManualScroll <= manualScrollHold)
        return;
    if (time < m_start || time > m_start + 0.92 * visibleSpan()) {
        setStart(time - 0.1 * visibleSpan());
        clampStart(duration);
    }
}

} // namespace qelo::subtitles
