/*
 * Breaks text into lines for a given width and paints them as a widget. heightForWidth() and
 * paintEvent() both get their lines from wrappedLines() by way of lines(), so the measured height
 * and the drawn text agree at the same width. No lines are cached: each call lays the text out
 * again, and the cut at the start of wrappedLines() bounds that cost for long text.
 */
#include "ui/main/PageText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace qelo::ui {

namespace {

// No glyph of a text face is narrower than this, so no more characters than the lines' width over it can show.
constexpr double narrowestGlyph = 2;

} // namespace

QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines)
{
    QStringList result;
    if (text.isEmpty() || maxLines < 1 || width <= 0)
        return result;
    const QFontMetricsF metrics(font);
    // Laying out and eliding cost what the text is long, and a row shows the start of a meeting's text: only
    // as much of it is looked at as the lines could ever hold, which still overflows them when cut.
    const qsizetype shown = qsizetype(std::ceil(maxLines * width / narrowestGlyph)) + 1;
    // Two lines of width 300 keep at most ceil(2 * 300 / 2) + 1 = 301 characters.
    QString flat = text.size() > shown ? text.first(shown) : text;
    // The cut can fall inside a surrogate pair; the stranded first half is dropped, as it is no
    // character by itself.
    if (flat.size() < text.size() && flat.back().isHighSurrogate())
        flat.chop(1);
    if (maxLines == 1) {
        flat.replace(u'\n', u' ');
        result << metrics.elidedText(flat, Qt::ElideRight, width);
        return result;
    }
    // Line breaks in the text start new lines.
    QString broken = flat;
    // QTextLayout breaks at a line separator, not at a plain line feed. A carriage return before
    // the feed leaves a space at the line's end, which trimmed() removes below.
    broken.replace(u'\r', u' ');
    broken.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(broken, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, since it decides how much text the
        // line takes.
        line.setLineWidth(width);
        // The last permitted line receives all the remaining text instead of the part that fits,
        // so that elidedText() sees the overflow and adds the ellipsis. With maxLines 3 this
        // happens once two lines are stored.
        if (result.size() == maxLines - 1) {
            QString rest = broken.mid(line.textStart());
            rest.replace(QChar::LineSeparator, u' ');
            result << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        result << broken.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
    }
    layout.endLayout();
    return result;
}

PageText::PageText(const QString &text, design::Face face, double pixelSize, design::DynamicColor color,
                   int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(design::Theme::font(face, pixelSize))
    , m_color(std::move(color))
    , m_maxLines(maxLines)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(maxLines > 1);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void PageText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PageText::setColor(const design::DynamicColor &color)
{
    m_color = color;
    update();
}

double PageText::lineHeight() const
{
    return QFontMetricsF(m_font).height() + m_lineSpacing;
}

QStringList PageText::lines(int width) const
{
    return wrappedLines(m_text, m_font, width, m_maxLines);
}

QSize PageText::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    // Rounded up with a pixel to spare, so a line given exactly its hinted width is not elided
    // over a fraction.
    const int width = int(std::ceil(metrics.horizontalAdvance(m_text))) + 1;
    return {width, int(std::ceil(lineHeight()))};
}

QSize PageText::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the text, which then elides or wraps instead of widening
    // the window.
    return {0, int(std::ceil(lineHeight()))};
}

int PageText::heightForWidth(int width) const
{
    // Empty text still counts as one line, so the widget keeps its height. Three lines of 20.3
    // give 61.
    const qsizetype count = std::max<qsizetype>(1, lines(width).size());
    return int(std::ceil(count * lineHeight()));
}

void PageText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_maxLines > 1) {
        const int needed = heightForWidth(width());
        // A new minimum can cause another resize; at an unchanged width that one computes the same
        // height and ends here.
        if (needed != minimumHeight())
            setMinimumHeight(needed);
    }
}

void PageText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(m_color.in(this));
    const QStringList shown = lines(width());
    const double step = lineHeight();
    // A single line is centred in whatever height the widget has, while wrapped text starts at the
    // top.
    double y = m_maxLines == 1 ? (height() - step) / 2 : 0;
    for (const QString &line : shown) {
        // Only the horizontal part of the alignment is used. Each line is centred within its step,
        // which spreads the extra line spacing above and below it.
        painter.drawText(QRectF(0, y, width(), step), int(m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                         line);
        y += step;
    }
}

} // namespace qelo::ui
