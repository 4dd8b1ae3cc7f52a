/*
 * Stateless arithmetic for playback: which segment holds a given time, and how the scrubber turns
 * time into a fraction and a knob, and a pointer position back into time.
 */
#include "ui/transcript/PlaybackControls.h"

#include <algorithm>
#include <cmath>

namespace qelo::ui {

using store::TranscriptSegment;

std::optional<QUuid> playingSegmentID(const QList<TranscriptSegment> &segments, bool hasMedia, bool isPlaying,
                                      double currentTime)
{
    if (!hasMedia || !(isPlaying || currentTime > 0))
        return std::nullopt;
    for (const TranscriptSegment &segment : segments)
        if (segment.start <= currentTime && currentTime < segment.end)
            return segment.id;
    return std::nullopt;
}

QString speedLabel(float rate)
{
    return QString::asprintf("%g", double(rate)) + QStringLiteral("×");
}

double scrubberFraction(double value, double total)
{
    // The negated comparison also refuses a NaN total, and isfinite is needed because std::clamp
    // would pass a NaN through.
    if (!(total > 0) || !std::isfinite(value))
        return 0;
    return std::clamp(value / total, 0.0, 1.0);
}

QRectF scrubberKnob(double fraction, double width, double height, double hover)
{
    const double side = 10 + 2 * hover;
    // Centred on the played end, so at fraction 0 half the knob (5 px, 6 when hovered) lies left
    // of the bar.
    return QRectF(fraction * width - side / 2, (height - side) / 2, side, side);
}

std::optional<double> scrubberSeekTime(double x, double width, double total)
{
    if (!(total > 0) || !(width > 0))
        return std::nullopt;
    return total * std::clamp(x / width, 0.0, 1.0);
}

} // namespace qelo::ui
