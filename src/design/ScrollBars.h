#pragma once

#include <QProxyStyle>

class QScrollBar;

namespace qelo::design {

// Scroll bars as the design draws them: a thin rounded thumb in the appearance's ink, without arrows or groove,
// lying over the content. The thumb shows while the content scrolls or the pointer is over the bar, and fades
// out after a moment of rest; it widens a little under the pointer. Everything else is drawn by the base style.
class DesignStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // How long the thumb stays after the last scroll or hover.
    static constexpr int restMs = 1200;

    explicit DesignStyle(QStyle *base = nullptr);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                         const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;

    // How much of the thumb shows now on `bar`, 0 (at rest) to 1.
    static double thumbOpacity(const QScrollBar *bar);
};

// Makes the design's scroll bars the application's; once per process, needs the application object.
void installDesignStyle();

} // namespace qelo::design
