#pragma once

#include <QRectF>

namespace qelo::ui {

// Line heights of a transcript row's four texts, line spacing included; the painting delegate takes them
// from its fonts.
struct TranscriptRowMetrics
{
    qreal titleLine = 0;   // the display title, one line
    qreal snippetLine = 0; // the snippet under a title, up to two lines
    qreal textLine = 0;    // a dictation's text, up to two lines
    qreal metaLine = 0;    // the facts line, one line
};

struct TranscriptRowRects
{
    QRectF title; // empty for a text row
    QRectF body;  // the snippet of a titled row, the text of a text row
    QRectF meta;
};

// Every row of a list has one height, room for the taller of the two row forms, so that a long list is laid
// out without measuring each row.
qreal transcriptRowHeight(const TranscriptRowMetrics &metrics);
// Where a row's texts go inside the row's rectangle; painting and hit-testing both use it.
TranscriptRowRects transcriptRowRects(const QRectF &row, bool titled, const TranscriptRowMetrics &metrics);

} // namespace qelo::ui
