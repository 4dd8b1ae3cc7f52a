/*
 * Adapts the flow functions to Qt's layout protocol: the size queries and setGeometry work from
 * the items' current size hints or minimum sizes. Qt asks heightForWidth for the height at a given
 * width, then setGeometry places the items in the rectangle it gets. No sizes are cached here, so
 * a changed size hint counts at the next query.
 */
#include "ui/main/FlowLayout.h"

#include "ui/main/FlowGeometry.h"

#include <QWidget>

#include <cmath>

namespace qelo::ui {

FlowLayout::FlowLayout(qreal spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items, while the widgets they wrap belong to their parent widget.
    qDeleteAll(m_items);
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // value() gives null past the end, which is how Qt's walks over a layout know to stop.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Ownership passes to the caller, and the destructor no longer deletes the item.
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal available = width - margins.left() - margins.right();
    // Rounded up, since dropping a fraction would clip the last line: 40.2 becomes 41.
    return int(std::ceil(flowSize(itemSizes(), m_spacing, available).height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QSizeF size = flowSize(itemSizes(), m_spacing, std::nullopt);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())))
           + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item: anything wider wraps.
    QSize widest;
    for (const QLayoutItem *item : m_items)
        widest = widest.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return widest + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    // The base class records the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    const QList<QSizeF> sizes = itemSizes();
    const QRectF bounds = QRectF(rect).marginsRemoved(contentsMargins());
    const QList<QPointF> positions = flowPositions(sizes, m_spacing, bounds);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setGeometry(QRectF(positions.at(i), sizes.at(i)).toRect());
}

QList<QSizeF> FlowLayout::itemSizes() const
{
    QList<QSizeF> sizes;
    for (const QLayoutItem *item : m_items)
        sizes.append(item->sizeHint());
    return sizes;
}

} // namespace qelo::ui
