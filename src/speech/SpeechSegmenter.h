#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <span>

namespace qelo::speech {

// Sample indices into 16 kHz mono audio; `end` is exclusive.
struct SpeechRegion
{
    int64_t start = 0;
    int64_t end = 0;

    friend bool operator==(const SpeechRegion &, const SpeechRegion &) = default;
};

// Stretches of speech found by a frame-energy detector whose threshold adapts to the recording. Pauses of up
// to `bridgeSeconds` stay inside a stretch, stretches longer than `maxRegionSeconds` are cut at their quietest
// frame, and each stretch is padded by `paddingSeconds` on both sides.
QList<SpeechRegion> speechRegions(std::span<const float> samples, double maxRegionSeconds, double bridgeSeconds,
                            double paddingSeconds);

// Merges consecutive regions into chunks of at most `chunkSeconds`; a longer region stays a chunk of its own.
QList<SpeechRegion> packSpeechRegions(const QList<SpeechRegion> &regions, double chunkSeconds);

// Splits the recognised text of one piece into sentences and shares the piece's time among them by length.
QList<store::TranscriptSegment> sentenceSegments(const QString &text, double start, double end);

} // namespace qelo::speech
