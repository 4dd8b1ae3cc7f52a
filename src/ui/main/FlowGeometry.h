#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qelo::ui {

// The wrapping layout of the vocabulary chips: items in order along a line, a new line when the next item
// would cross the right edge (never before the first item of a line), `spacing` between items and lines.
// Items keep their ideal size; one wider than the space starts its own line and overflows.

// The size the items need in the given width (unbounded when none). The width counts the spacing after
// the last item of the widest line and is capped at the available width.
QSizeF flowSize(const QList<QSizeF> &items, qreal spacing, std::optional<qreal> availableWidth);
// The top-left corner of each item inside the bounds.
QList<QPointF> flowPositions(const QList<QSizeF> &items, qreal spacing, const QRectF &bounds);

} // namespace qelo::ui
