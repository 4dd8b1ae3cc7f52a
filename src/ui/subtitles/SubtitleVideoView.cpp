#include "ui/subtitles/SubtitleVideoView.h"

#include "design/BrandMark.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/VideoLayout.h"

#include <QMouseEvent>
#include <cmath>
#include <QPainter>
#include <QTextLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace qelo::ui::subtitles {

namespace {

using design::Theme::grey975;

struct OverlayLine
{
    QString text;
    double size;
};

// Lays a line out centred within `width`, wrapping as needed; returns its height.
double layoutLine(QTextLayout &layout, double width)
{
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// White text with a dark edge and a soft drop below it: the edge is the text drawn in black at small offsets
// all round, the drop the same further out and fainter, lower down. Drawing glyphs from the glyph cache keeps
// this cheap enough to repaint at every keystroke.
void drawShadowed(QPainter &painter, QTextLayout &layout, QPointF origin, double size)
{
    static constexpr int directions = 8;
    auto ring = [&](QPointF centre, double radius, const QColor &color) {
        painter.setPen(color);
        for (int i = 0; i < directions; ++i) {
            const double angle = 2 * M_PI * i / directions;
            layout.draw(&painter, centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius));
        }
    };
    const QPointF drop = origin + QPointF(0, size * 0.03);
    ring(drop, size * 0.15 * 0.66, QColor(0, 0, 0, 28));
    ring(drop, size * 0.15 * 0.33, QColor(0, 0, 0, 36));
    ring(origin, 0.6, QColor(0, 0, 0, 150));
    painter.setPen(design::Theme::white);
    layout.draw(&painter, origin);
}

} // namespace

namespace {

// The overlay's lines laid out over a picture, bottom-aligned, with the area their drawing covers.
struct OverlayLayout
{
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<QPointF> origins;
    QList<double> sizes;
    QRectF area;
};

OverlayLayout layoutOverlay(const qelo::subtitles::SubtitleLines &lines, const QRectF &picture)
{
    OverlayLayout out;
    const OverlayMetrics metrics = overlayMetrics(picture);
    QList<OverlayLine> shown;
    if (lines.primary)
        shown.append({*lines.primary, metrics.primarySize});
    if (lines.secondary)
        shown.append({*lines.secondary, metrics.secondarySize});
    if (shown.isEmpty() || picture.isEmpty())
        return out;
    const double width = std::max(picture.width() - 2 * metrics.sidePadding, 1.0);
    QList<double> heights;
    double total = 0;
    for (const OverlayLine &line : shown) {
        QFont font = design::Theme::font(design::Face::medium, line.size);
        // Heavier than the design's faces, for reading over any picture: matched by weight, not by style.
        font.setStyleName(QString());
        font.setWeight(QFont::DemiBold);
        auto layout = std::make_unique<QTextLayout>(line.text, font);
        heights.append(layoutLine(*layout, width));
        total += heights.last();
        out.layouts.push_back(std::move(layout));
        out.sizes.append(line.size);
    }
    total += metrics.spacing * (shown.size() - 1);
    double y = picture.bottom() - metrics.bottomPadding - total;
    // The shadow reaches a little beyond the glyphs on every side.
    const double reach = std::max(metrics.primarySize, metrics.secondarySize) * 0.2 + 2;
    out.area = QRectF(picture.left(), y - reach, picture.width(), picture.bottom() - y + reach).intersected(picture);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        out.origins.append(QPointF(picture.left() + metrics.sidePadding, y));
        y += heights[i] + metrics.spacing;
    }
    return out;
}

} // namespace

QRectF subtitleOverlayArea(const qelo::subtitles::SubtitleLines &lines, const QRectF &picture)
{
    return layoutOverlay(lines, picture).area;
}

void paintSubtitleOverlay(QPainter &painter, const qelo::subtitles::SubtitleLines &lines, const QRectF &picture)
{
    const OverlayLayout overlay = layoutOverlay(lines, picture);
    if (overlay.layouts.empty())
        return;
    painter.save();
    painter.setClipRect(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < overlay.layouts.size(); ++i)
        drawShadowed(painter, *overlay.layouts[i], overlay.origins[qsizetype(i)], overlay.sizes[qsizetype(i)]);
    painter.restore();
}

SubtitleVideoView::SubtitleVideoView(EditorPlayer *player, QWidget *parent) : QWidget(parent), m_player(player)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    if (player) {
        connect(player->videoSink(), &QVideoSink::videoFrameChanged, this, &SubtitleVideoView::takeFrame);
        connect(player, &EditorPlayer::videoSizeChanged, this, qOverload<>(&QWidget::update));
        connect(player, &EditorPlayer::mediaChanged, this, [this] {
            m_frame = QImage();
            update();
        });
    }
}

void SubtitleVideoView::setLines(const std::optional<qelo::subtitles::SubtitleLines> &lines)
{
    if (m_lines == lines)
        return;
    // Only the places the old and the new lines cover are painted again: typing in a cue changes them at
    // every key.
    const QRectF picture = pictureRect();
    QRectF dirty;
    if (m_lines)
        dirty = subtitleOverlayArea(*m_lines, picture);
    m_lines = lines;
    if (m_lines)
        dirty = dirty.united(subtitleOverlayArea(*m_lines, picture));
    if (!dirty.isEmpty())
        update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
}

QRectF SubtitleVideoView::pictureRect() const
{
    return fittedVideoRect(m_player ? m_player->videoSize() : std::nullopt, size());
}

void SubtitleVideoView::takeFrame()
{
    if (!m_player || !m_player->hasMedia())
        return;
    // The image carries the frame's rotation and mirroring applied.
    m_frame = m_player->videoSink()->videoFrame().toImage();
    update();
}

void SubtitleVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), grey975);
    const QRectF picture = pictureRect();
    if (m_player && m_player->videoSize() && !m_frame.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture, m_frame);
    } else if (!picture.isEmpty()) {
        const double mark = placeholderMarkSize(picture.width());
        painter.setOpacity(0.35);
        design::paintMark(painter, QRectF(picture.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark)),
                          design::Appearance::dark);
        painter.setOpacity(1);
    }
    if (m_lines)
        paintSubtitleOverlay(painter, *m_lines, picture);
}

void SubtitleVideoView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace qelo::ui::subtitles
