/*
 * Splits text into grapheme clusters and trims blanks at its ends. The clusters are views, so the
 * text behind them must outlive the list.
 */
#include "text/TextCharacters.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace qelo::text {

QList<QStringView> graphemeClusters(QStringView text)
{
    QList<QStringView> clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            clusters.append(text.sliced(start, end - start));
        start = end;
    }
    return clusters;
}

bool isBlank(char32_t scalar)
{
    // A tab is a control character in Unicode and needs its own test. Line breaks are not space
    // separators either, so trimming stops at them.
    return scalar == U'\t' || QChar::category(scalar) == QChar::Separator_Space;
}

QString trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin).toString();
}

} // namespace qelo::text
