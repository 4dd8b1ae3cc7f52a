/*
 * Blends colours, draws rounded shapes and composes images with a soft shadow. The shape helpers
 * save and restore the painter, so callers keep their pen, brush and hints. The shadow is computed
 * on a plane of alpha values: blurred along rows, then columns, tinted, and painted beneath the
 * source image.
 */
#include "design/Painting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelo::design {

QColor mix(const QColor &a, const QColor &b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // Converted first because the colours may be stored in another model, such as HSV, while the
    // blend runs on RGB channels.
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t), float(x.greenF() + (y.greenF() - x.greenF()) * t),
                            float(x.blueF() + (y.blueF() - x.blueF()) * t),
                            float(x.alphaF() + (y.alphaF() - x.alphaF()) * t));
}

std::optional<QColor> mix(const std::optional<QColor> &a, const std::optional<QColor> &b, double t)
{
    if (!a && !b)
        return std::nullopt;
    // The missing side borrows the other's RGB, so only opacity changes: nothing to opaque red at
    // t = 0.25 is red at a quarter opacity, with no dark tint on the way.
    QColor from = a ? *a : b->toRgb();
    QColor to = b ? *b : a->toRgb();
    if (!a)
        from.setAlpha(0);
    if (!b)
        to.setAlpha(0);
    const QColor result = mix(from, to, t);
    // An invisible result becomes no colour at all, even when both inputs were present.
    if (result.alpha() == 0)
        return std::nullopt;
    return result;
}

void fillRounded(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void strokeInside(QPainter &painter, const QRectF &rect, double radius, double width, const QColor &color)
{
    if (width <= 0)
        return;
    // A pen is centred on its path, so the path moves in by half the width. A width of 2 on radius
    // 8 gives an inset of 1 and radius 7, and the stroke's outer edge meets the rectangle with
    // radius 8.
    const double half = width / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, qMax(0.0, radius - half), qMax(0.0, radius - half));
    painter.restore();
}

namespace {

// One pass of a normalised Gaussian over rows (or columns) of an alpha plane.
void blurPass(std::vector<float> &plane, int width, int height, const std::vector<float> &kernel, bool rows)
{
    const int reach = int(kernel.size() / 2);
    const int count = rows ? width : height;
    const int lines = rows ? height : width;
    std::vector<float> line(static_cast<size_t>(count));
    for (int l = 0; l < lines; ++l) {
        // The line is copied first because results overwrite the plane, and later pixels still
        // need the unblurred neighbours.
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = rows ? plane[size_t(l * width + i)] : plane[size_t(i * width + l)];
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int k = -reach; k <= reach; ++k) {
                const int at = i + k;
                // Pixels outside the plane count as transparent and the weights are not rescaled,
                // so coverage fades towards the image edges.
                if (at >= 0 && at < count)
                    sum += line[size_t(at)] * kernel[size_t(k + reach)];
            }
            (rows ? plane[size_t(l * width + i)] : plane[size_t(i * width + l)]) = sum;
        }
    }
}

} // namespace

QImage withShadow(const QImage &image, const QColor &color, double radius, QPointF offset)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Worked on pixel for pixel; the ratio is given back at the end.
    source.setDevicePixelRatio(1);
    const int width = source.width();
    const int height = source.height();
    // An empty image has no pixels to blur and cannot be painted on, so it leaves early.
    if (width == 0 || height == 0)
        return source;
    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y * width + x)] = float(qAlpha(row[x])) / 255.0f;
    }
    const double deviation = radius / 2;
    if (deviation > 0.01) {
        // Three deviations hold nearly all of the Gaussian's weight. Radius 4 gives deviation 2,
        // reach 6 and 13 weights.
        const int reach = std::max(1, int(std::ceil(deviation * 3)));
        std::vector<float> kernel(size_t(2 * reach + 1));
        float total = 0;
        for (int k = -reach; k <= reach; ++k)
            total += kernel[size_t(k + reach)] = float(std::exp(-double(k * k) / (2 * deviation * deviation)));
        // Weights that sum to 1 keep fully covered areas at full strength.
        for (float &weight : kernel)
            weight /= total;
        // A Gaussian is separable, so two line passes equal one square pass: 26 weights per pixel
        // instead of 169 for reach 6.
        blurPass(alpha, width, height, kernel, true);
        blurPass(alpha, width, height, kernel, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const double strength = color.alphaF();
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double a = std::clamp(double(alpha[size_t(y * width + x)]), 0.0, 1.0) * strength;
            // The format is premultiplied, so each channel is scaled by the coverage: red 200 at
            // 0.5 is stored as 100 with alpha 128.
            row[x] = qRgba(qRound(color.red() * a), qRound(color.green() * a), qRound(color.blue() * a), qRound(a * 255));
        }
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        // The scope ends painting before the result is changed and returned. Its ratio is still 1
        // here, so the offset counts in image pixels.
        QPainter painter(&result);
        painter.drawImage(offset, shadow);
        painter.drawImage(0, 0, source);
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

} // namespace qelo::design
