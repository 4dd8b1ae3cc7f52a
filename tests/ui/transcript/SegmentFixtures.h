#pragma once

#include "store/TranscriptSegment.h"

// A segment with an optional speaker and translation.
inline qelo::store::TranscriptSegment segment(double start, double end, const QString &text,
                                              std::optional<QString> speaker = {},
                                              std::optional<QString> translation = {})
{
    qelo::store::TranscriptSegment made = qelo::store::TranscriptSegment::make(start, end, text);
    made.speaker = std::move(speaker);
    made.translation = std::move(translation);
    return made;
}
