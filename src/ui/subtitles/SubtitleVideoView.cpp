#include "ui/subtitles/SubtitleVideoView.h"

#include "design/BrandMark.h"
#include "design/Painting.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/VideoLayout.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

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

// A white line over three black shadows, each laid under what is drawn so far: two tight ones that edge the
// glyphs, then a soft one a little lower. The line is drawn into an image of the overlay's area, in device
// pixels, and the shadows made from its coverage.
QImage shadowedLine(const QTextLayout &layout, QPointF origin, double size, const QRectF &area, qreal pixelRatio)
{
    QImage image((area.size() * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixelRatio, pixelRatio);
        painter.setPen(design::Theme::white);
        layout.draw(&painter, origin - area.topLeft());
    }
    const QColor edge(0, 0, 0, qRound(0.9 * 255));
    image = design::withShadow(image, edge, 0.6 * pixelRatio);
    image = design::withShadow(image, edge, 0.6 * pixelRatio);
    image = design::withShadow(image, QColor(0, 0, 0, qRound(0.5 * 255)), size * 0.15 * pixelRatio,
                               QPointF(0, size * 0.03 * pixelRatio));
    image.setDevicePixelRatio(pixelRatio);
    return image;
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
        // The desktop's own face, as video players show subtitles, semibold for reading over any picture.
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(std::max(1, qRound(line.size)));
        font.setWeight(QFont::DemiBold);
        auto layout = std::make_unique<QTextLayout>(line.text, font);
        heights.append(layoutLine(*layout, width));
        total += heights.last();
        out.layouts.push_back(std::move(layout));
        out.sizes.append(line.size);
    }
    total += metrics.spacing * (shown.size() - 1);
    double y = picture.bottom() - metrics.bottomPadding - total;
    // The soft shadow reaches three deviations (0.225 of the size) and its drop (0.03) beyond the glyphs.
    const double reach = std::max(metrics.primarySize, metrics.secondarySize) * 0.26 + 2;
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
    // The lines of one cue are painted again at every frame of a playing video: their shadows are made once.
    struct Drawn
    {
        qelo::subtitles::SubtitleLines lines;
        QRectF picture;
        qreal pixelRatio = 0;
        QString font;
        QRectF area;
        QList<QImage> images;
    };
    static Drawn drawn;
    const qreal pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString font = QFontDatabase::systemFont(QFontDatabase::GeneralFont).key();
    if (drawn.lines != lines || drawn.picture != picture || drawn.pixelRatio != pixelRatio || drawn.font != font) {
        const OverlayLayout overlay = layoutOverlay(lines, picture);
        drawn = {lines, picture, pixelRatio, font, overlay.area.toAlignedRect(), {}};
        for (size_t i = 0; i < overlay.layouts.size(); ++i)
            drawn.images.append(shadowedLine(*overlay.layouts[i], overlay.origins[qsizetype(i)],
                                             overlay.sizes[qsizetype(i)], drawn.area, pixelRatio));
    }
    for (const QImage &image : std::as_const(drawn.images))
        painter.drawImage(drawn.area.topLeft(), image);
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
