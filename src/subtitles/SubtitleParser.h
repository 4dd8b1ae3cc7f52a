#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelo::subtitles {

// The cues of an SRT or WebVTT text, sorted by start (equal starts keep the file's order). Blocks without a
// readable timing line or without text are skipped; nothing readable gives an empty list. With `bilingual`, a
// block's first text line is the cue's text and its other lines the translation.
QList<store::TranscriptSegment> parseSubtitles(const QString &text, bool bilingual);

// "hh:mm:ss,mmm", "mm:ss.mmm" and the like, in seconds; anything after the first space is ignored. Numbers
// are read in the C locale, and a value that is not finite is refused.
std::optional<double> parseTimestamp(QStringView text);

// True when at least three cue blocks were found and more than 70 % of them hold exactly two text lines.
bool looksBilingual(const QString &text);

// Stable sort by start: cues with equal starts keep their relative order.
void sortByStart(QList<store::TranscriptSegment> &cues);

} // namespace qelo::subtitles
