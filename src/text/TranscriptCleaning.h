#pragma once

#include <QString>

namespace qelo::text {

// The recognizer clean-up every text goes through before the pipeline: bracketed annotations, the
// known filler phrases and runaway repeats are removed.
QString cleanTranscription(const QString &text);

} // namespace qelo::text
