/*
 * Counts and cuts text by grapheme cluster, walking the boundaries with QTextBoundaryFinder. Its
 * positions are UTF-16 indices, so they can go straight to left, mid and sliced. Prefix and
 * truncation share boundaryAfter, where -1 means there is nothing to cut; the suffix walks back
 * from the end.
 */
#include "common/Graphemes.h"

#include <QTextBoundaryFinder>

namespace qelo::common {

namespace {

// UTF-16 index just past the first `count` clusters, or -1 when the text has no more than `count`.
qsizetype boundaryAfter(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return -1;
        ++seen;
    }
    // A boundary at the very end cuts nothing: "abc" gives 2 for a count of 2, but -1 for 3.
    return finder.position() < text.size() ? finder.position() : -1;
}

} // namespace

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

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

QStringList graphemeClusterTexts(QStringView text)
{
    QStringList texts;
    for (const QStringView cluster : graphemeClusters(text))
        texts.append(cluster.toString());
    return texts;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    const qsizetype end = boundaryAfter(text, count);
    return end < 0 ? text : text.left(end);
}

QString graphemeSuffix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype seen = 0;
    // Reaching index 0 ends the loop uncounted, so seen < count means the whole text. For "abc", a
    // count of 2 stops at index 1 and gives "bc".
    while (seen < count && finder.toPreviousBoundary() > 0)
        ++seen;
    return seen < count ? text : text.mid(finder.position());
}

QString graphemeTruncated(const QString &text, qsizetype limit, const QString &ellipsis)
{
    if (limit <= 0)
        return text.isEmpty() ? QString() : ellipsis;
    const qsizetype end = boundaryAfter(text, limit);
    // The ellipsis comes on top of the limit: "abcd" with a limit of 3 becomes "abc…".
    return end < 0 ? text : text.left(end) + ellipsis;
}

} // namespace qelo::common
