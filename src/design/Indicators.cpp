/*
 * Draws small status displays: pill labels, dots, level bars, a progress bar and pulsing dots. The
 * widgets store plain values and work out their shapes while painting, when they also look up the
 * theme colours that depend on the current appearance. The progress bar reads an animated value at
 * each paint and the pulsing dots read a clock, so what they draw depends on the moment as well as
 * on what was set.
 */
#include "design/Indicators.h"

#include "design/Painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qelo::design {

namespace {
constexpr int tagFont = 12;
constexpr double tagHeight = 22;
constexpr double tagInset = 8;
constexpr double tagGap = 6;
constexpr double dotSide = 6;
} // namespace

Tag::Colors Tag::colors(Tone tone, Appearance a)
{
    switch (tone) {
    case Tone::blue:
        return {Theme::accentInk.resolve(a), Theme::accentWash.resolve(a), Theme::accent.resolve(a)};
    case Tone::done:
        return {Theme::done.resolve(a), Theme::doneWash.resolve(a), Theme::done.resolve(a)};
    case Tone::wait:
        return {Theme::wait.resolve(a), Theme::waitWash.resolve(a), Theme::wait.resolve(a)};
    case Tone::risk:
        return {Theme::risk.resolve(a), Theme::riskWash.resolve(a), Theme::risk.resolve(a)};
    case Tone::muted:
        break;
    }
    return {Theme::inkTertiary.resolve(a), Theme::fill.resolve(a), Theme::lineStrong.resolve(a)};
}

Tag::Tag(const QString &text, Tone tone, bool dot, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
    , m_dot(dot)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void Tag::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    // The size policy is Fixed, so the layout goes by sizeHint and has to be told that the text's
    // width changed. setTone needs no such call, as the tone does not affect the size.
    updateGeometry();
    update();
}

void Tag::setTone(Tone tone)
{
    m_tone = tone;
    update();
}

QSize Tag::sizeFor(const QString &text, bool dot)
{
    // A text 30.4 wide counts as 31. The insets add 16 and a dot with its gap 12, so the tag is 47
    // × 22 without a dot and 59 × 22 with one.
    double width = std::ceil(QFontMetricsF(Theme::font(Face::medium, tagFont)).horizontalAdvance(text));
    if (dot)
        width += dotSide + tagGap;
    return QSize(qCeil(width + 2 * tagInset), int(tagHeight));
}

QSize Tag::sizeHint() const
{
    return sizeFor(m_text, m_dot);
}

void Tag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Colors c = colors(m_tone, Theme::appearance(this));
    fillRounded(painter, QRectF(rect()), 6, c.background);
    // Follows the same steps as sizeFor: a dot spans 8 to 14 and moves the text from 8 to 20.
    double x = tagInset;
    if (m_dot) {
        fillRounded(painter, QRectF(x, (height() - dotSide) / 2, dotSide, dotSide), 1, c.dot);
        x += dotSide + tagGap;
    }
    painter.setFont(Theme::font(Face::medium, tagFont));
    painter.setPen(c.text);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

StatusDot::StatusDot(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(6, 6);
}

void StatusDot::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    fillRounded(painter, QRectF(0, 0, 6, 6), 1, m_color.isValid() ? m_color : Theme::done.in(this));
}

double levelBarHeight(float level, double barWidth, double availableHeight)
{
    // For bars 2 wide in a height of 16, level 0.5 gives 8, while 0.05 gives 0.8 and is raised to
    // 2.
    return std::max(barWidth, availableHeight * double(saneLevel(level)));
}

LevelBars::LevelBars(double barWidth, double spacing, QWidget *parent)
    : QWidget(parent)
    , m_barWidth(barWidth)
    , m_spacing(spacing)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void LevelBars::setLevels(const QList<float> &levels)
{
    m_levels = levels;
    update();
}

void LevelBars::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize LevelBars::sizeHint() const
{
    // Five bars 2 wide with gaps of 2 need 10 + 8 = 18. Without the empty case, no bars would
    // count as −1 gaps and give a negative width.
    const double width = m_levels.isEmpty() ? 0 : m_levels.size() * m_barWidth + (m_levels.size() - 1) * m_spacing;
    return QSize(qCeil(width), 16);
}

void LevelBars::paintEvent(QPaintEvent *)
{
    if (m_levels.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color.isValid() ? m_color : Theme::signal.in(this));
    const double total = m_levels.size() * m_barWidth + (m_levels.size() - 1) * m_spacing;
    // Negative when the bars need more room than there is; the row then runs over both edges
    // equally and the widget clips it.
    double x = (width() - total) / 2;
    const double middle = height() / 2.0;
    const double radius = m_barWidth / 3;
    for (float level : m_levels) {
        const double h = levelBarHeight(level, m_barWidth, height());
        painter.drawRoundedRect(QRectF(x, middle - h / 2, m_barWidth, h), radius, radius);
        x += m_barWidth + m_spacing;
    }
}

double clampedFraction(double fraction)
{
    // Comparisons with NaN are false, so the negated test catches NaN along with negative numbers,
    // where `fraction < 0` would let it through.
    if (!(fraction >= 0))
        return 0;
    return fraction > 1 ? 1 : fraction;
}

ProgressBar::ProgressBar(QWidget *parent)
    : QWidget(parent)
    , m_shown(this)
{
    setFixedHeight(3);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProgressBar::setFraction(double fraction)
{
    // Kept as the caller gave it, so fraction() returns 1.5 after setFraction(1.5) while the bar
    // itself fills to 1.
    m_fraction = fraction;
    m_shown.animateTo(clampedFraction(fraction), Theme::progress);
}

double ProgressBar::filledWidth() const
{
    return width() * m_shown.value();
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 2, Theme::fillStrong.in(this));
    const double filled = filledWidth();
    if (filled <= 0)
        return;
    QPainterPath clip;
    // The clip rounds the ends of the filled part while the seam between the colours stays
    // straight. At 0.5 of 120 pixels, cyan covers 0 to 30 and blue 30 to 60.
    clip.addRoundedRect(QRectF(0, 0, filled, height()), 2, 2);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, filled / 2, height()), Theme::cyan);
    painter.fillRect(QRectF(filled / 2, 0, filled / 2, height()), Theme::blue);
}

QList<QColor> BusyDots::defaultColors()
{
    return {Theme::blue, QColor(42, 154, 209), Theme::cyan};
}

double BusyDots::pulse(double time, int index)
{
    // A cycle lasts 1.2 s and each dot runs 0.15 s behind the one before. At 0.36 s, dot 0 has p =
    // 0.3 and peaks at 1, dot 1 has p = 0.175 and gives 0.58, and dot 2 has p = 0.05 and gives
    // 0.17. After its peak a dot falls to 0 at p = 0.62 and rests until the cycle ends.
    double phase = std::fmod(time - 0.15 * index, 1.2);
    if (!std::isfinite(phase))
        return 0;
    // fmod keeps the sign of its first argument, so the later dots get a negative phase just after
    // time 0.
    if (phase < 0)
        phase += 1.2;
    const double p = phase / 1.2;
    if (p < 0.3)
        return p / 0.3;
    if (p < 0.62)
        return 1 - (p - 0.3) / 0.32;
    return 0;
}

std::array<QColor, 3> BusyDots::usableColors(const QList<QColor> &colors)
{
    const QList<QColor> defaults = defaultColors();
    std::array<QColor, 3> result;
    // Chosen place by place: a list with one valid colour sets the first dot and leaves the other
    // two at their defaults.
    for (int i = 0; i < 3; ++i)
        result[i] = i < colors.size() && colors[i].isValid() ? colors[i] : defaults[i];
    return result;
}

BusyDots::BusyDots(double size, const QList<QColor> &colors, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_colors(usableColors(colors))
    , m_timeline(new Timeline(this, 1000 / 30, true))
{
    setAccessibleName(tr("處理中"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BusyDots::sizeHint() const
{
    // Dot centres sit 1.66 sizes apart, so size 6 needs 18 + 7.92 = 25.92, rounded up to 26.
    // paintEvent repeats this width to centre the row, so change both together.
    return QSize(qCeil(3 * m_size + 2 * 0.66 * m_size), qCeil(m_size));
}

void BusyDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool still = Motion::reduced();
    const double t = m_timeline->clock().now();
    const double rowWidth = 3 * m_size + 2 * 0.66 * m_size;
    const double left = (width() - rowWidth) / 2;
    const double middle = height() / 2.0;
    for (int i = 0; i < 3; ++i) {
        const double k = still ? 0 : pulse(t, i);
        const double opacity = still ? 0.7 : 0.28 + 0.72 * k;
        const double scale = still ? 1 : 0.8 + 0.2 * k;
        const QPointF centre(left + i * (m_size * 1.66) + m_size / 2, middle);
        const double side = m_size * scale;
        painter.setOpacity(opacity);
        fillRounded(painter, QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)), side / 6, m_colors[i]);
    }
}

} // namespace qelo::design
