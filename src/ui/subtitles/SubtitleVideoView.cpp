#include "ui/subtitles/SubtitleVideoView.h"

#include "ui/design/BrandMark.h"
#include "ui/design/Theme.h"
#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/VideoLayout.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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

void drawShadowed(QPainter &painter, QTextLayout &layout, QPointF origin, double size)
{
    QPainterPath path;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        for (const QGlyphRun &run : line.glyphRuns()) {
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < indexes.size(); ++g) {
                QPainterPath glyph = run.rawFont().pathForGlyph(indexes[g]);
                glyph.translate(positions[g]);
                path.addPath(glyph);
            }
        }
    }
    path.translate(origin);
    painter.setPen(Qt::NoPen);
    // A tight dark edge twice, then a soft drop below, approximated with widening outlines.
    painter.setBrush(QColor(0, 0, 0, 64));
    const QPointF drop(0, size * 0.03);
    for (double spread : {size * 0.15, size * 0.08})
        painter.strokePath(path.translated(drop), QPen(QColor(0, 0, 0, 40), spread, Qt::SolidLine, Qt::RoundCap,
                                                       Qt::RoundJoin));
    painter.strokePath(path, QPen(QColor(0, 0, 0, 200), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, design::Theme::white);
}

} // namespace

void paintSubtitleOverlay(QPainter &painter, const qelo::subtitles::SubtitleLines &lines, const QRectF &picture)
{
    const OverlayMetrics metrics = overlayMetrics(picture);
    QList<OverlayLine> shown;
    if (lines.primary)
        shown.append({*lines.primary, metrics.primarySize});
    if (lines.secondary)
        shown.append({*lines.secondary, metrics.secondarySize});
    if (shown.isEmpty() || picture.isEmpty())
        return;
    const double width = std::max(picture.width() - 2 * metrics.sidePadding, 1.0);
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QList<double> heights;
    double total = 0;
    for (const OverlayLine &line : shown) {
        QFont font = design::Theme::font(design::Face::medium, line.size);
        font.setWeight(QFont::DemiBold);
        auto layout = std::make_unique<QTextLayout>(line.text, font);
        heights.append(layoutLine(*layout, width));
        total += heights.last();
        layouts.push_back(std::move(layout));
    }
    total += metrics.spacing * (shown.size() - 1);
    double y = picture.bottom() - metrics.bottomPadding - total;
    painter.save();
    painter.setClipRect(picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        drawShadowed(painter, *layouts[i], QPointF(picture.left() + metrics.sidePadding, y), shown[i].size);
        y += heights[i] + metrics.spacing;
    }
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
    m_lines = lines;
    update();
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
