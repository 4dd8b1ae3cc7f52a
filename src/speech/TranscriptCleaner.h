#pragma once

#include <QString>

namespace qelo::speech {

// Removes what recognizers write that nobody said: short bracketed sound annotations, the credit and
// sign-off lines of video subtitles, and runaway repeats. May return an empty string.
QString cleanTranscription(const QString &text);

// Cuts every run of more than `runLimit` consecutive copies of a unit of one to eight characters (grapheme
// clusters, compared canonically) down to `keptCopies` copies, then trims. Units of whitespace only stay.
QString collapseRepeats(const QString &text, int runLimit, int keptCopies);

} // namespace qelo::speech
