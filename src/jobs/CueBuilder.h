#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelo::jobs {

// One subtitle cue: what a reader sees from `start` to `end`, with an optional translation line under it.
struct Cue
{
    double start = 0;
    double end = 0;
    QString text;
    std::optional<QString> translation;

    friend bool operator==(const Cue &, const Cue &) = default;
};

// True when the text has letters and more than 40 % of them (by Unicode scalar) are Chinese or Japanese.
bool isCJKText(QStringView text);

// The characters a cue of `text` may hold: `maxChars` for Chinese and Japanese text (more than 40 % of its
// letters CJK), otherwise 2.3 times as many. A base below 1 (a damaged setting) counts as 1.
qsizetype cueCharacterLimit(QStringView text, int maxChars);

// Cuts each segment that is too long in characters or in time into cues at its word timings; a segment
// without word timings always gives one cue. With `includeTranslation`, a segment's translation goes on its
// first cue only. Cues whose text is blank are dropped.
QList<Cue> cues(const QList<store::TranscriptSegment> &segments, int maxChars, bool includeTranslation,
                double maxDuration);

// Groups timed words into cues: a cue closes after the word that brings it to `limit` characters or
// `maxDuration` seconds, or after a word ending in a sentence or clause mark once it is half full.
QList<Cue> cuesFromWords(const QList<store::TranscriptWord> &words, qsizetype limit, double maxDuration);

} // namespace qelo::jobs
