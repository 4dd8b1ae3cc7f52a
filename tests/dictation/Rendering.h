#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace qelo::dictation::testing {

// What `widget` and its children draw, on a transparent image of its size.
inline QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether two colours match within `tolerance` on each of red, green and blue.
inline bool near(QColor actual, QColor wanted, int tolerance = 4)
{
    return qAbs(actual.red() - wanted.red()) <= tolerance && qAbs(actual.green() - wanted.green()) <= tolerance
           && qAbs(actual.blue() - wanted.blue()) <= tolerance;
}

} // namespace qelo::dictation::testing
