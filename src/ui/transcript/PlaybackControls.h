#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// Playback in the detail view: the segment playing, and the player bar's speeds and scrubber.
namespace qelo::ui {

// The first segment, in list order, with start ≤ time < end, once playback has begun (playing, or a
// position above zero); none otherwise.
std::optional<QUuid> playingSegmentID(const QList<store::TranscriptSegment> &segments, bool hasMedia, bool isPlaying,
                                      double currentTime);

// The player bar's speeds and their labels ("1×", "1.25×").
inline constexpr float playbackSpeeds[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
QString speedLabel(float rate);

// The scrubber: the shown fraction (0 without a length, at most 1), the knob's rectangle, and the time a
// pointer at `x` seeks to (none without a length; clamped to the bar).
double scrubberFraction(double value, double total);
// `hover` runs from 0 (pointer away) to 1 (pointer over the bar) while the knob grows.
QRectF scrubberKnob(double fraction, double width, double height, double hover);
std::optional<double> scrubberSeekTime(double x, double width, double total);

} // namespace qelo::ui
