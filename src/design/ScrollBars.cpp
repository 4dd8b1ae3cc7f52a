/*
 * Replaces the base style's scroll bars with thumbs that lie over the content and fade away. The
 * style reports overlay metrics, computes the part rectangles and paints the thumb, while
 * polishing a bar attaches a helper object that animates opacity and width from scrolling and
 * pointer events. The style finds that helper through a dynamic property on the bar, so per-bar
 * state stays out of the shared style object.
 */
#include "design/ScrollBars.h"

#include "design/Motion.h"
#include "design/Painting.h"
#include "design/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>

namespace qelo::design {

namespace {

constexpr int barExtent = 12;
constexpr int thumbWidth = 6;
constexpr int hoveredThumbWidth = 8;
constexpr int minimumThumbLength = 32;
constexpr auto faderName = "designScrollBarFader";

// Shows a bar's thumb on scrolling and hover, and lets it fade after the rest time.
class Fader : public QObject
{
public:
    explicit Fader(QScrollBar *bar)
        : QObject(bar)
        , m_bar(bar)
        , m_opacity(bar, 0)
        , m_width(bar, thumbWidth)
    {
        // Stored as a plain QObject pointer, which faderOf() casts back to Fader; nothing else may
        // be stored under this name.
        bar->setProperty(faderName, QVariant::fromValue<QObject *>(this));
        m_rest.setSingleShot(true);
        m_rest.setInterval(DesignStyle::restMs);
        connect(&m_rest, &QTimer::timeout, this, [this] {
            // Under the pointer or during a drag the timeout does nothing and does not start again
            // by itself. The Leave and MouseButtonRelease cases in eventFilter() restart the wait,
            // and the fade depends on them.
            if (!m_bar->underMouse() && !m_bar->isSliderDown())
                m_opacity.animateTo(0, Theme::gentle);
        });
        connect(bar, &QAbstractSlider::valueChanged, this, &Fader::wake);
        connect(bar, &QAbstractSlider::rangeChanged, this, &Fader::wake);
        bar->installEventFilter(this);
        bar->setAttribute(Qt::WA_Hover);
    }

    double opacity() const { return m_opacity.value(); }
    double width() const { return m_width.value(); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            m_width.animateTo(hoveredThumbWidth, Theme::quick);
            wake();
            break;
        case QEvent::Leave:
            m_width.animateTo(thumbWidth, Theme::quick);
            m_rest.start();
            break;
        case QEvent::MouseButtonRelease: m_rest.start(); break;
        default: break;
        }
        return false;
    }

private:
    void wake()
    {
        if (m_bar->maximum() <= m_bar->minimum())
            return;
        m_opacity.animateTo(1, Theme::quick);
        // Restarts a running wait, so steady scrolling keeps pushing the fade back.
        m_rest.start();
    }

    QScrollBar *m_bar;
    AnimatedValue m_opacity;
    AnimatedValue m_width;
    QTimer m_rest;
};

const Fader *faderOf(const QWidget *widget)
{
    // A widget without the property yields an empty variant and thus null.
    return widget ? static_cast<const Fader *>(widget->property(faderName).value<QObject *>()) : nullptr;
}

} // namespace

DesignStyle::DesignStyle(QStyle *base)
    : QProxyStyle(base)
{
}

int DesignStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent: return barExtent;
    case PM_ScrollBarSliderMin: return minimumThumbLength;
    // The view lies under its bars.
    case PM_ScrollView_ScrollBarOverlap: return barExtent;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int DesignStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    switch (hint) {
    // The bars lie over the content instead of taking room beside it.
    case SH_ScrollBar_Transient: return 1;
    case SH_ScrollView_FrameOnlyAroundContents: return 0;
    default: return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QRect DesignStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl subControl,
                                  const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRect groove = bar->rect;
    const int length = vertical ? groove.height() : groove.width();
    // Widened to 64 bits before subtracting, as the distance between two int limits can exceed
    // int.
    const qint64 span = qint64(bar->maximum) - bar->minimum + bar->pageStep;
    // The page's share of the whole: length 300, range 0 to 900 and page 100 give 300 * 100 / 1000
    // = 30, raised below to the minimum of 32. At position 450 the start is then half of 268, so
    // 134. A span of 0 fills the groove instead of dividing by zero.
    int thumb = span > 0 ? int(qint64(length) * bar->pageStep / span) : length;
    // On a bar shorter than 32 the lower bound drops to its length, since qBound() needs a minimum
    // not above its maximum.
    thumb = qBound(qMin(minimumThumbLength, length), thumb, length);
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - thumb,
                                              bar->upsideDown);
    const QRect slider = vertical ? QRect(groove.left(), groove.top() + start, groove.width(), thumb)
                                  : QRect(groove.left() + start, groove.top(), thumb, groove.height());
    switch (subControl) {
    case SC_ScrollBarSlider: return slider;
    case SC_ScrollBarGroove: return groove;
    case SC_ScrollBarSubPage:
        return vertical ? QRect(groove.left(), groove.top(), groove.width(), start)
                        : QRect(groove.left(), groove.top(), start, groove.height());
    case SC_ScrollBarAddPage:
        // QRect::bottom() is the last row inside, so this part begins one past it: at 166 in the
        // example, where 134 + 32 + 134 fills the 300.
        return vertical ? QRect(groove.left(), slider.bottom() + 1, groove.width(), groove.bottom() - slider.bottom())
                        : QRect(slider.right() + 1, groove.top(), groove.right() - slider.right(), groove.height());
    default: return {};
    }
}

void DesignStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const Fader *fader = faderOf(widget);
    const double opacity = fader ? fader->opacity() : 1.0;
    if (opacity <= 0 || bar->maximum <= bar->minimum)
        return;
    const double width = fader ? fader->width() : thumbWidth;
    const bool vertical = bar->orientation == Qt::Vertical;
    const QRectF slider = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
    // The thumb keeps to the far edge of the bar, a little away from it and from its ends.
    const double inset = (barExtent - width) - 2;
    // A width of 6 gives inset 4 and a width of 8 gives inset 2, so the thumb widens towards the
    // content while its outer edge stays 2 pixels from the bar's.
    const QRectF thumb = vertical ? slider.adjusted(inset, 2, -2, -2) : slider.adjusted(2, inset, -2, -2);
    const bool active = bar->state.testAnyFlags(QStyle::State_MouseOver | QStyle::State_Sunken);
    const QColor ink = Theme::ink.resolve(Theme::appearance(widget));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    fillRounded(*painter, thumb, width / 2, Theme::withOpacity(ink, (active ? 0.5 : 0.32) * opacity));
    painter->restore();
}

void DesignStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // A widget can be polished more than once, for instance after a style change; the check keeps
    // one fader per bar, which owns it as its parent.
    if (auto *bar = qobject_cast<QScrollBar *>(widget); bar && !faderOf(bar))
        new Fader(bar);
}

double DesignStyle::thumbOpacity(const QScrollBar *bar)
{
    const Fader *fader = faderOf(bar);
    return fader ? fader->opacity() : 1.0;
}

void installDesignStyle()
{
    // Also returns when there is no application object at all, since qobject_cast passes null
    // through.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    if (qobject_cast<DesignStyle *>(QApplication::style()))
        return;
    // The application takes ownership of the style.
    QApplication::setStyle(new DesignStyle);
}

} // namespace qelo::design
