#pragma once

#include "jobs/CueBuilder.h"
#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace qelo::subtitles {

using jobs::isCJKText;
using jobs::maxLineLength;
using jobs::usableLineBase;

// Characters that are neither white space nor punctuation; letters, digits and symbols count.
qsizetype visibleCharacterCount(const QString &text);

// Characters per second a viewer can read: 9 for Chinese and Japanese, 12 for Korean, 20 otherwise.
double readingSpeedLimit(const QString &text);

// Trims the ends, drops trailing "，。、；,.;" marks, and trims spaces and tabs again.
QString trimTrailingPunctuation(const QString &text);

// Cuts a text longer than `limit` characters in two: at `limit` for CJK text, else at the last space before
// it when that space lies past a third of the limit.
std::pair<QString, QString> splitLine(const QString &text, qsizetype limit);

// Cuts a text into chunks of at most `limit` characters, preferring punctuation, then spaces. A chunk is longer
// only when all that would be cut off is punctuation and spaces. Linear in the length of the text.
QStringList chunkText(const QString &text, qsizetype limit);

// Re-cuts recognised segments into subtitle cues within the reading limits: by word timings when a segment has
// them and is too long, else by text with the segment's time shared out by visible length.
QList<store::TranscriptSegment> subtitleCues(const QList<store::TranscriptSegment> &segments, int base,
                                             double maxDuration);

} // namespace qelo::subtitles
