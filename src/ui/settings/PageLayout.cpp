/*
 * Supplies the bare columns, rows and card painting that pages are put together from, and empties
 * a layout so that its contents can be built again.
 */
#include "ui/settings/PageLayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace qelo::ui::settings::parts {

QVBoxLayout *column(QWidget *owner, int spacing)
{
    // Installs the layout on `owner`, which must not have one yet: Qt refuses a second.
    auto *layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void addPageHeader(QVBoxLayout *page, QWidget *header)
{
    page->addWidget(header);
    page->addSpacing(12);
}

QWidget *row(std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    return box;
}

void clearLayout(QLayout *layout)
{
    // takeAt hands over the item, so it is deleted here, while its widget is deleted later.
    // Widgets inside a nested layout are not reached, so content to be cleared belongs in one
    // direct widget, like the model card.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void paintCard(QWidget *widget, const QColor &fill, const QColor &border, double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 wide border inside the widget: at a width of 100 the line
    // runs from 0.5 to 99.5 and its stroke covers 0 to 100.
    shape.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

} // namespace qelo::ui::settings::parts
