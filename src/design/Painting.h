#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <optional>

class QPainter;

namespace qelo::design {

// Small drawing helpers shared by the painted controls.

// Linear blend from `a` (t = 0) to `b` (t = 1), alpha included. A missing colour counts as `other` made
// fully transparent, so fills fade in and out.
QColor mix(const QColor &a, const QColor &b, double t);
std::optional<QColor> mix(const std::optional<QColor> &a, const std::optional<QColor> &b, double t);

// Fills a rounded rectangle.
void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color);
// Strokes a border of `width` drawn inside the edge of a rounded rectangle.
void strokeInside(QPainter &painter, const QRectF &rect, double radius, double width, const QColor &color);

// `image` (premultiplied ARGB) over its own shadow: its coverage blurred by a Gaussian of `radius` (the blur
// radius, twice the standard deviation, in the image's pixels), in `color`, moved by `offset` pixels. The result
// keeps the image's size and device pixel ratio; shadow beyond its edges is cut.
QImage withShadow(const QImage &image, const QColor &color, double radius, QPointF offset = {});

// Non-finite or negative levels count as 0.
inline float saneLevel(float level)
{
    return (level >= 0 && level <= 3.4e38f) ? level : 0.0f;
}

} // namespace qelo::design
