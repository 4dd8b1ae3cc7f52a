#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace qelo::common {

// What a person sees as one character is a grapheme cluster: "é" written as e + combining accent, a flag
// or a family emoji each count once. Every character limit the program shows or enforces counts these.

qsizetype graphemeCount(const QString &text);

// The grapheme clusters of `text`, in order, as views into it.
QList<QStringView> graphemeClusters(QStringView text);

// The same clusters as strings of their own.
QStringList graphemeClusterTexts(QStringView text);

// The first `count` grapheme clusters of `text` (all of it when it has fewer); never splits a cluster.
QString graphemePrefix(const QString &text, qsizetype count);

// The last `count` grapheme clusters of `text` (all of it when it has fewer); never splits a cluster.
QString graphemeSuffix(const QString &text, qsizetype count);

// `text` cut to at most `limit` grapheme clusters, with `ellipsis` appended when something was cut.
QString graphemeTruncated(const QString &text, qsizetype limit, const QString &ellipsis = QStringLiteral("…"));

} // namespace qelo::common
