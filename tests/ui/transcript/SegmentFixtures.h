#pragma once

#include "store/Transcript.h"
#include "store/TranscriptSegment.h"

#include <memory>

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

// A transcript of the kind stored as `kindRaw` (which may be one this version does not know), with `segments`.
inline std::unique_ptr<qelo::store::Transcript> transcript(const QString &kindRaw,
                                                           const QList<qelo::store::TranscriptSegment> &segments = {})
{
    auto made = std::make_unique<qelo::store::Transcript>(qelo::store::TranscriptKind::memo, QString());
    made->setKindRaw(kindRaw);
    made->setSegments(segments);
    return made;
}
