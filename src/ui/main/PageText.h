#pragma once

#include "design/Theme.h"

#include <QWidget>

namespace qelo::ui {

// A piece of page text in one of the design system's faces and colour roles: one line elided at the end, or
// wrapped over up to `maxLines` lines (the last one elided).
class PageText : public QWidget
{
    Q_OBJECT

public:
    PageText(const QString &text, design::Face face, double pixelSize, design::DynamicColor color, int maxLines = 1,
             QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setColor(const design::DynamicColor &color);
    void setLineSpacing(double extra) { m_lineSpacing = extra; updateGeometry(); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Wrapped text asks for the height its width needs (scroll areas do not ask for it themselves).
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList lines(int width) const;
    double lineHeight() const;

    QString m_text;
    QFont m_font;
    design::DynamicColor m_color;
    int m_maxLines;
    double m_lineSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// Lays `text` out in `width` and answers at most `maxLines` lines, the last elided when more would follow.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace qelo::ui
