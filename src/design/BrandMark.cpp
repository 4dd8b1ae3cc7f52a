/*
 * Draws the brand mark from one geometry: markCells lays out the grid for a width, and both
 * painters walk that list, paintMark in theme colours and drawMarkTemplate in plain black for the
 * template image. The two widgets fix their size from sizeHint when built and work out the same
 * proportions again when painting, so both places must keep the same formulas.
 */
#include "design/BrandMark.h"

#include <QFontMetricsF>
#include <QPainter>

namespace qelo::design {

namespace {
constexpr int columnHeights[7] = {4, 3, 2, 1, 2, 3, 4};
// In design units: seven columns span 6 × 39 + 29 = 263 and four rows 3 × 39 + 29 = 146, which are
// designWidth and designHeight, so a new cell or pitch size means changing those too.
constexpr double cellUnits = 29;
constexpr double pitchUnits = 39;
constexpr double radiusUnits = 5;
} // namespace

namespace QelMarkGeometry {

QList<Cell> markCells(const QRectF &rect)
{
    const double w = rect.width();
    const double unit = w / designWidth;
    QList<Cell> cells;
    cells.reserve(28);
    for (int i = 0; i < 7; ++i) {
        const int h = columnHeights[i];
        const double left = rect.x() + w * pitchUnits / designWidth * i;
        for (int k = 0; k < 4; ++k) {
            Cell cell;
            // Rows step by the width as well, so the cells stay square whatever the rect's
            // proportions.
            cell.rect = QRectF(left, rect.y() + w * pitchUnits * k / designWidth, unit * cellUnits, unit * cellUnits);
            // k counts from the top: a column of height 2 lights k = 2 and k = 3 (2 > 1, 2 > 0)
            // but not k = 1.
            cell.lit = h > 3 - k;
            cell.accent = k == 3 && h == 1;
            cells.append(cell);
        }
    }
    return cells;
}

double cornerRadius(double width)
{
    return width * radiusUnits / designWidth;
}

} // namespace QelMarkGeometry

QColor markUnlitColor(Appearance appearance)
{
    return appearance == Appearance::dark ? QColor::fromRgbF(0.157f, 0.173f, 0.204f)
                                          : QColor::fromRgbF(0.886f, 0.906f, 0.933f);
}

void paintMark(QPainter &painter, const QRectF &rect, Appearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = QelMarkGeometry::cornerRadius(rect.width());
    const bool showUnlit = rect.width() >= 28;
    for (const auto &cell : QelMarkGeometry::markCells(rect)) {
        if (!cell.lit && !showUnlit)
            continue;
        // The accent is tested first because that cell is lit too.
        painter.setBrush(cell.accent ? Theme::cyan : (cell.lit ? Theme::blue : markUnlitColor(appearance)));
        painter.drawRoundedRect(cell.rect, radius, radius);
    }
    painter.restore();
}

void drawMarkTemplate(QPainter &painter, const QRectF &rect, double radiusWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // The rounding follows radiusWidth, not the rect, so it can be set apart from the drawn size.
    const double radius = QelMarkGeometry::cornerRadius(radiusWidth);
    for (const auto &cell : QelMarkGeometry::markCells(rect)) {
        if (cell.lit)
            painter.drawRoundedRect(cell.rect, radius, radius);
    }
    painter.restore();
}

QImage markTemplateImage(double devicePixelRatio)
{
    QImage image((QSizeF(22, 13) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage has undefined pixels, so it is cleared first. With the ratio set, painting
    // stays in 22 × 13 logical units; a ratio of 2 gives 44 × 26 pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawMarkTemplate(painter, QRectF(0, 0, 22, 13), 22);
    return image;
}

QelLogo::QelLogo(double size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("QELO"));
}

QSize QelLogo::sizeHint() const
{
    // Rounded up so the bottom row is not cut: a size of 26 gives 14.4, so 15 high.
    return QSize(qCeil(m_size), qCeil(m_size * QelMarkGeometry::designHeight / QelMarkGeometry::designWidth));
}

void QelLogo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintMark(painter, QRectF(0, 0, m_size, m_size * QelMarkGeometry::designHeight / QelMarkGeometry::designWidth),
              Theme::appearance(this));
}

QelLockup::QelLockup(double markSize, double textSize, QWidget *parent)
    : QWidget(parent)
    , m_markSize(markSize)
    , m_textSize(textSize)
{
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("QELO"));
}

QSize QelLockup::sizeHint() const
{
    // Must be the font paintEvent sets, or the fixed width would not fit the name.
    const QFontMetricsF fm(Theme::font(Face::condensedSemiBold, m_textSize));
    const double markHeight = m_markSize * QelMarkGeometry::designHeight / QelMarkGeometry::designWidth;
    return QSize(qCeil(m_markSize + spacing() + fm.horizontalAdvance(QStringLiteral("QELO"))),
                 qCeil(qMax(markHeight, fm.height())));
}

void QelLockup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const double markHeight = m_markSize * QelMarkGeometry::designHeight / QelMarkGeometry::designWidth;
    paintMark(painter, QRectF(0, (height() - markHeight) / 2, m_markSize, markHeight), Theme::appearance(this));
    painter.setFont(Theme::font(Face::condensedSemiBold, m_textSize));
    painter.setPen(Theme::ink.in(this));
    // The rect runs past the right edge, which is harmless because the text is left-aligned.
    painter.drawText(QRectF(m_markSize + spacing(), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("QELO"));
}

} // namespace qelo::design
