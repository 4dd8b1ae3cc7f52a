#pragma once

#include <QString>

namespace qelo {

// What a person sees as one character is a grapheme cluster: "é" written as e + combining accent, a flag
// or a family emoji each count once. Every character limit the program shows or enforces counts these.

qsizetype graphemeCount(const QString &text);

// The first `count` grapheme clusters of `text` (all of it when it has fewer); never splits a cluster.
QString graphemePrefix(const QString &text, qsizetype count);

// The last `count` grapheme clusters of `text` (all of it when it has fewer); never splits a cluster.
QString graphemeSuffix(const QString &text, qsizetype count);

// `text` cut to at most `limit` grapheme clusters, with `ellipsis` appended when something was cut.
QString graphemeTruncated(const QString &text, qsizetype limit, const QString &ellipsis = QStringLiteral("…"));

} // namespace qelo
