/*
 * Finds the voiced stretches of a recording by loudness, packs them into chunks of limited length,
 * and splits a text into timed sentences. speechRegions works in frame indices while it
 * thresholds, bridges pauses and cuts long stretches, and turns to sample offsets only for the
 * padding at the end. packSpeechRegions takes such sample regions in time order. sentenceSegments
 * uses no audio: it estimates times from the length of each sentence.
 */
#include "speech/SpeechSegmenter.h"

#include "common/CanonicalFormat.h"
#include "common/CjkText.h"
#include "common/Graphemes.h"

#include <algorithm>
#include <cmath>

namespace qelo::speech {

namespace {

// The frame length in samples and in seconds must change together: 480 samples last 0.03 s at 16
// kHz.
constexpr int64_t frameSamples = 480;
constexpr double frameSeconds = 0.03;
constexpr double sampleRate = common::kCanonicalSampleRate;
constexpr float energyFloor = 0.003f;
constexpr int64_t shortestPaddedRegion = 4000;

// Gives the root mean square of each frame in time order. The last frame may be short and is
// divided by its own count, so 1000 samples give three frames, the last averaged over 40.
QList<float> frameEnergies(std::span<const float> samples)
{
    QList<float> energies;
    const auto n = int64_t(samples.size());
    energies.reserve((n + frameSamples - 1) / frameSamples);
    for (int64_t at = 0; at < n; at += frameSamples) {
        const int64_t count = std::min(frameSamples, n - at);
        float sum = 0;
        for (int64_t i = at; i < at + count; ++i)
            sum += samples[size_t(i)] * samples[size_t(i)];
        energies.append(std::sqrt(sum / float(count)));
    }
    return energies;
}

// Derives the threshold from the recording itself: three times its 20th percentile energy, capped
// at half the 90th and never under the floor. With 0.01 and 0.2 that is min(0.1, 0.03) = 0.03. The
// list is taken by value because sorting would destroy the time order the caller still needs, and
// it must not be empty.
float voicingThreshold(QList<float> energies)
{
    std::sort(energies.begin(), energies.end());
    const auto frames = energies.size();
    const float low = energies[frames / 5];
    const float high = energies[(9 * frames) / 10];
    return std::max(std::min(0.5f * high, 3 * low), energyFloor);
}

// Voiced stretches in frame indices, with pauses of up to `bridgeFrames` unvoiced frames kept inside.
QList<SpeechRegion> bridgedRegions(const QList<float> &energies, float threshold, int64_t bridgeFrames)
{
    QList<SpeechRegion> regions;
    const auto frames = int64_t(energies.size());
    bool inside = false;
    int64_t start = 0;
    int64_t unvoiced = 0;
    for (int64_t f = 0; f < frames; ++f) {
        const bool voiced = energies[f] > threshold;
        if (!inside) {
            if (voiced) {
                inside = true;
                start = f;
                unvoiced = 0;
            }
        } else if (voiced) {
            unvoiced = 0;
        } else if (++unvoiced > bridgeFrames) {
            // The end is exclusive and falls on the first frame of the pause. With `bridgeFrames`
            // 2, voice in frames 0 to 4 and silence from 5, the region closes at f = 7 as {0, 7 -
            // 3 + 1} = {0, 5}.
            regions.append({start, f - unvoiced + 1});
            inside = false;
        }
    }
    // A region still open at the end of the recording also loses its trailing pause.
    if (inside)
        regions.append({start, frames - unvoiced});
    return regions;
}

// Cuts a frame region longer than `maxFrames` at its quietest frame between half and all of the maximum.
// Fewer than two frames per piece could never advance, so the limit is at least two.
void appendCutRegion(QList<SpeechRegion> &out, SpeechRegion region, const QList<float> &energies, int64_t maxFrames)
{
    maxFrames = std::max<int64_t>(maxFrames, 2);
    const int64_t half = maxFrames / 2;
    int64_t s = region.start;
    const int64_t e = region.end;
    while (e - s > maxFrames) {
        const int64_t searchEnd = std::min(e, s + maxFrames);
        // Starting at half the maximum keeps pieces from becoming tiny and makes `s` advance every
        // round. With a maximum of 100 and s = 0, frames 50 to 99 compete; the earliest wins a
        // tie, and the cut frame opens the next piece.
        int64_t cut = s + half;
        for (int64_t f = cut + 1; f < searchEnd; ++f) {
            if (energies[f] < energies[cut])
                cut = f;
        }
        out.append({s, cut});
        s = cut;
    }
    if (s < e)
        out.append({s, e});
}

} // namespace

QList<SpeechRegion> speechRegions(std::span<const float> samples, double maxRegionSeconds, double bridgeSeconds,
                            double paddingSeconds)
{
    const auto n = int64_t(samples.size());
    if (n == 0)
        return {};
    // Audio of at most one frame is returned whole, with no test for voice.
    if (n <= frameSamples)
        return {SpeechRegion{0, n}};

    const QList<float> energies = frameEnergies(samples);
    const float threshold = voicingThreshold(energies);
    // Both limits are truncated to whole frames: 0.5 s becomes 16.
    const auto bridgeFrames = int64_t(bridgeSeconds / frameSeconds);
    const auto maxFrames = int64_t(maxRegionSeconds / frameSeconds);

    QList<SpeechRegion> frameRegions;
    for (const SpeechRegion &region : bridgedRegions(energies, threshold, bridgeFrames))
        appendCutRegion(frameRegions, region, energies, maxFrames);

    const auto padding = int64_t(paddingSeconds * sampleRate);
    QList<SpeechRegion> regions;
    for (const SpeechRegion &region : std::as_const(frameRegions)) {
        // Padding is clamped to the recording, and neighbouring regions may overlap once padded.
        // With 1600 samples of padding, frames {10, 20} become samples {3200, 11200}. The length
        // test comes after padding, so padding counts towards it, and exactly 4000 samples is
        // still dropped.
        const SpeechRegion padded{std::max<int64_t>(0, region.start * frameSamples - padding),
                            std::min(region.end * frameSamples + padding, n)};
        if (padded.end - padded.start > shortestPaddedRegion)
            regions.append(padded);
    }
    return regions;
}

QList<SpeechRegion> packSpeechRegions(const QList<SpeechRegion> &regions, double chunkSeconds)
{
    const auto limit = int64_t(chunkSeconds * sampleRate);
    QList<SpeechRegion> chunks;
    for (const SpeechRegion &region : regions) {
        // The span runs from the chunk's start to the new region's end, pauses included. With a
        // limit of 480000, {0, 200000} and {210000, 400000} merge, while {410000, 500000} opens a
        // new chunk. A region longer than the limit stays whole as its own chunk.
        if (!chunks.isEmpty() && region.end - chunks.last().start <= limit)
            chunks.last().end = region.end;
        else
            chunks.append(region);
    }
    return chunks;
}

namespace {

using namespace Qt::StringLiterals;

bool isSentenceMark(const QString &c)
{
    static const QStringList marks = {u"。"_s, u"！"_s, u"？"_s, u"."_s, u"!"_s, u"?"_s, u"；"_s, u";"_s};
    return marks.contains(c);
}

bool isClosingMark(const QString &c)
{
    static const QStringList marks = {u"」"_s, u"』"_s, u"）"_s, u")"_s, u"”"_s, u"\""_s};
    return marks.contains(c);
}

// Decides whether a sentence ends at `current`; a null neighbour means the edge of the text. A
// following sentence or closing mark defers the end, so "？！" stays together. The marks 。！？ end a
// sentence at once, "!" and "?" need a space, CJK text or the end after them, and the others need
// a space or the end, which keeps "3.14" whole. A closing mark counts only right after a sentence
// mark.
bool endsSentence(const QString *previous, const QString &current, const QString *next)
{
    if (next && (isSentenceMark(*next) || isClosingMark(*next)))
        return false;
    if (isSentenceMark(current)) {
        if (!next || *next == u" "_s || current == u"。"_s || current == u"！"_s || current == u"？"_s)
            return true;
        return (current == u"!"_s || current == u"?"_s) && common::isCJK(common::firstScalar(*next));
    }
    return isClosingMark(current) && previous && isSentenceMark(*previous);
}

} // namespace

QList<store::TranscriptSegment> sentenceSegments(const QString &text, double start, double end)
{
    const QStringList characters = common::graphemeClusterTexts(text);
    QStringList sentences;
    QString current;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        current += characters[i];
        const QString *previous = i > 0 ? &characters[i - 1] : nullptr;
        const QString *next = i + 1 < characters.size() ? &characters[i + 1] : nullptr;
        if (endsSentence(previous, characters[i], next)) {
            sentences.append(common::trimmedSpacesAndTabs(current));
            current.clear();
        }
    }
    // Whatever follows the last sentence end becomes a sentence too; empty pieces are dropped,
    // which also keeps `total` below from being zero.
    sentences.append(common::trimmedSpacesAndTabs(current));
    sentences.removeAll(QString());

    if (sentences.size() < 2)
        return {store::TranscriptSegment::make(start, end, text)};

    qsizetype total = 0;
    QList<qsizetype> lengths;
    for (const QString &sentence : std::as_const(sentences)) {
        lengths.append(common::graphemeClusterTexts(sentence).size());
        total += lengths.last();
    }
    const double duration = end - start;
    QList<store::TranscriptSegment> segments;
    double cursor = start;
    for (qsizetype i = 0; i < sentences.size(); ++i) {
        const double segmentStart = cursor;
        // Each sentence gets time in proportion to its grapheme clusters. For "你好。再見了嗎？" over 0 to
        // 10 s the lengths are 3 and 5, giving 0 to 3.75 and 3.75 to 10.
        cursor += (duration * double(lengths[i])) / double(total);
        segments.append(store::TranscriptSegment::make(segmentStart, cursor, sentences[i]));
    }
    return segments;
}

} // namespace qelo::speech
