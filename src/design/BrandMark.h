#pragma once

#include "design/Theme.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace qelo::design {

// The brand mark: 7 columns × 4 rows of rounded cells whose lit cells form a V (column heights
// 4 3 2 1 2 3 4); the foot of the V is the accent cell. Every length scales with the width alone.
namespace QelMarkGeometry {
struct Cell
{
    QRectF rect;
    bool lit = false;
    bool accent = false;
    friend bool operator==(const Cell &, const Cell &) = default;
};
inline constexpr double designWidth = 263;
inline constexpr double designHeight = 146;
// The 28 cells for `rect` (its height is ignored), column by column from the left, top row first.
QList<Cell> markCells(const QRectF &rect);
// Corner radius of a cell for a mark `width` wide.
double cornerRadius(double width);
} // namespace QelMarkGeometry

// The colour of unlit cells (drawn only at 28 px and up).
QColor markUnlitColor(Appearance appearance);

// Paints the mark in its brand colours into `rect` (width decides the size).
void paintMark(QPainter &painter, const QRectF &rect, Appearance appearance);
// Paints the lit cells in black: the template the tray icon is made from.
void drawMarkTemplate(QPainter &painter, const QRectF &rect, double radiusWidth);
// The 22 × 13 black-on-transparent template image (at `devicePixelRatio`).
QImage markTemplateImage(double devicePixelRatio = 1);

// The mark as a widget `size` wide and size × 146/263 high; spoken as "QELO".
class QelLogo : public QWidget
{
    Q_OBJECT
public:
    explicit QelLogo(double size = 26, QWidget *parent = nullptr);
    double markSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
};

// The mark followed by "QELO" in the condensed display face.
class QelLockup : public QWidget
{
    Q_OBJECT
public:
    explicit QelLockup(double markSize = 26, double textSize = 22, QWidget *parent = nullptr);
    // Space between mark and name: markSize × 0.3.
    double spacing() const { return m_markSize * 0.3; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_markSize;
    double m_textSize;
};

} // namespace qelo::design
