/*
 * Wraps a run of item sizes into lines in one left-to-right pass, once to measure them and once to
 * place them. Both functions must keep the same wrap rule and line step, or the measured height
 * would not fit the placed items.
 */
#include "ui/main/FlowGeometry.h"

#include <algorithm>
#include <limits>

namespace qelo::ui {

QSizeF flowSize(const QList<QSizeF> &items, qreal spacing, std::optional<qreal> availableWidth)
{
    const qreal available = availableWidth.value_or(std::numeric_limits<qreal>::infinity());
    qreal x = 0, y = 0, lineHeight = 0, widest = 0;
    for (const QSizeF &item : items) {
        if (x > 0 && x + item.width() > available) {
            y += lineHeight + spacing;
            x = 0;
            lineHeight = 0;
        }
        x += item.width() + spacing;
        // With three items 40 wide, spacing 10 and 100 available, x reaches 100 after two items
        // and the third wraps, so the width is 100; unbounded it would be 150.
        widest = std::max(widest, x);
        lineHeight = std::max(lineHeight, item.height());
    }
    return {std::min(available, widest), y + lineHeight};
}

QList<QPointF> flowPositions(const QList<QSizeF> &items, qreal spacing, const QRectF &bounds)
{
    QList<QPointF> positions;
    qreal x = bounds.left(), y = bounds.top(), lineHeight = 0;
    for (const QSizeF &item : items) {
        if (x + item.width() > bounds.right() && x > bounds.left()) {
            x = bounds.left();
            y += lineHeight + spacing;
            lineHeight = 0;
        }
        positions.append({x, y});
        lineHeight = std::max(lineHeight, item.height());
        x += item.width() + spacing;
    }
    return positions;
}

} // namespace qelo::ui
