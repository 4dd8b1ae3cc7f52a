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

// The line-length base as limits use it: a stored setting is read without a range check, so a base below 1
// counts as 1 and one above `largestLineBase` as that.
constexpr qint64 largestLineBase = 1000;
qint64 usableLineBase(qint64 base);

// Characters per line of subtitle text, the one line limit of cues and reading limits: the base for Chinese
// and Japanese text (`isCJKText`) and for Korean text (`detectScript`), otherwise the whole part of 2.3 times
// the base (18 gives 41).
qsizetype maxLineLength(const QString &text, qint64 base);

// Cuts each segment that is too long in characters or in time into cues at its word timings; a segment
// without word timings always gives one cue. With `includeTranslation`, a segment's translation goes on its
// first cue only. Cues whose text is blank are dropped.
QList<Cue> cues(const QList<store::TranscriptSegment> &segments, int maxChars, bool includeTranslation,
                double maxDuration);

// Groups timed words into cues: a cue closes after the word that brings it to `limit` characters or
// `maxDuration` seconds, or after a word ending in a sentence or clause mark once it is half full. Linear in
// the length of the words' text.
QList<Cue> cuesFromWords(const QList<store::TranscriptWord> &words, qsizetype limit, double maxDuration);

} // namespace qelo::jobs
