#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qelo::subtitles {

// The cues of an SRT or WebVTT text, sorted by start (equal starts keep the file's order). Lines end at CR LF,
// LF or a lone CR, and a line of spaces and tabs separates blocks; a readable timing line inside a block
// starts a new cue. Blocks without a readable timing line or without text are skipped; nothing readable
// gives an empty list. A cue whose end is before its start ends at its start. With `bilingual`, a cue's first
// text line is its text and its other lines the translation. Linear in the length of the text.
QList<store::TranscriptSegment> parseSubtitles(const QString &text, bool bilingual);

// "hh:mm:ss,mmm", "mm:ss.mmm" and the like, in seconds; anything after the first space is ignored. Every
// field is plain digits (at most nine), only the seconds field has a fraction (after "." or ","); fields are
// not range-checked ("1:75" is 135 s). Anything else (signs, exponents, other characters) gives none.
std::optional<double> parseTimestamp(QStringView text);

// True when at least three cues were found and more than 70 % of them hold exactly two lines after their
// timing line, read the way parseSubtitles reads them.
bool looksBilingual(const QString &text);

// What a subtitle file's text holds: its cues, and how many blocks were skipped (a timing line that cannot be
// read, or a cue without text).
struct SubtitleText
{
    QList<store::TranscriptSegment> cues;
    qsizetype skipped = 0;
};

// The cues of a subtitle file's text as the program reads one: `parseSubtitles` with `looksBilingual` of the
// same text, in one reading of it. `progress` hears how far the reading has come (0 to 1) every so often; when
// it answers false the reading stops and gives none.
std::optional<SubtitleText> readSubtitleText(const QString &text, const std::function<bool(double)> &progress = {});

// Stable sort by start: cues with equal starts keep their relative order.
void sortByStart(QList<store::TranscriptSegment> &cues);

} // namespace qelo::subtitles
