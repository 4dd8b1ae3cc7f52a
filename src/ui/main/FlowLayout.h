#pragma once

#include <QLayout>
#include <QList>

namespace qelo::ui {

// The wrapping layout of the vocabulary chips: each item at its ideal size, in order along a line, a new
// line when the next one would cross the right edge, `spacing` between items and between lines.
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(qreal spacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QSizeF> itemSizes() const;

    qreal m_spacing;
    QList<QLayoutItem *> m_items;
};

} // namespace qelo::ui
