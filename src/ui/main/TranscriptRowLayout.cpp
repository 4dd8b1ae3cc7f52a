/*
 * Computes a transcript row's height and the rectangles of its texts from the line heights passed
 * in. The height depends on the metrics alone, while the rectangles also depend on whether the row
 * is titled. Both calculations use the paddings and line count below, so changing one of these
 * moves the height and the text positions together.
 */
#include "ui/main/TranscriptRowLayout.h"

#include <algorithm>

namespace qelo::ui {

namespace {

constexpr qreal horizontalPadding = 24;
constexpr qreal verticalPadding = 12;
constexpr qreal spacing = 4;
constexpr qreal spaceAboveMeta = 2;
constexpr qreal minimumHeight = 64;
constexpr int bodyLines = 2;

qreal titledBodyHeight(const TranscriptRowMetrics &m)
{
    return m.titleLine + spacing + bodyLines * m.snippetLine;
}

qreal textBodyHeight(const TranscriptRowMetrics &m)
{
    return bodyLines * m.textLine;
}

} // namespace

qreal transcriptRowHeight(const TranscriptRowMetrics &metrics)
{
    // With title 20, snippet 16, text 18 and meta 14, the titled form wins by 56 to 36, content is
    // 56 + 4 + 2 + 14 = 76, and the row is 100 high.
    const qreal content = std::max(titledBodyHeight(metrics), textBodyHeight(metrics)) + spacing + spaceAboveMeta
                          + metrics.metaLine;
    return std::max(minimumHeight, content + 2 * verticalPadding);
}

TranscriptRowRects transcriptRowRects(const QRectF &row, bool titled, const TranscriptRowMetrics &metrics)
{
    const QRectF content = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    TranscriptRowRects rects;
    qreal y = content.top();
    if (titled) {
        rects.title = QRectF(content.left(), y, content.width(), metrics.titleLine);
        y += metrics.titleLine + spacing;
        rects.body = QRectF(content.left(), y, content.width(), bodyLines * metrics.snippetLine);
    } else {
        rects.body = QRectF(content.left(), y, content.width(), bodyLines * metrics.textLine);
    }
    // The facts line sits at the bottom of the content, so that it lines up from row to row.
    rects.meta = QRectF(content.left(), content.bottom() - metrics.metaLine, content.width(), metrics.metaLine);
    return rects;
}

} // namespace qelo::ui
