/*
 * Splits text at Unicode grapheme boundaries, so a letter and its combining accent stay in one
 * piece; empty text gives an empty list.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace qelo::speech {

// `text` as its user-perceived characters, in order.
inline QStringList graphemeClusters(const QString &text)
{
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        pieces.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return pieces;
}

} // namespace qelo::speech
