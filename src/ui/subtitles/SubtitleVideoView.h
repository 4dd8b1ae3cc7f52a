#pragma once

#include "ui/subtitles/EditorPlayer.h"
#include "subtitles/SubtitleTrack.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace qelo::ui::subtitles {



// The player's picture fitted into the view, with the lines of the current cue drawn over it the way a video
// player shows subtitles. Audio (or a picture still loading) shows the faded brand mark in a 16 : 9 area.
class SubtitleVideoView : public QWidget
{
    Q_OBJECT

public:
    explicit SubtitleVideoView(EditorPlayer *player, QWidget *parent = nullptr);

    void setLines(const std::optional<qelo::subtitles::SubtitleLines> &lines);
    std::optional<qelo::subtitles::SubtitleLines> lines() const { return m_lines; }
    // The picture's rectangle in the view.
    QRectF pictureRect() const;
    // The last frame painted, for tests.
    bool hasFrame() const { return !m_frame.isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void takeFrame();

    QPointer<EditorPlayer> m_player;
    QImage m_frame;
    std::optional<qelo::subtitles::SubtitleLines> m_lines;
};

// Draws the subtitle lines for a picture rectangle: white semibold text with a soft dark shadow, centred,
// pushed to the bottom.
void paintSubtitleOverlay(QPainter &painter, const qelo::subtitles::SubtitleLines &lines, const QRectF &picture);
// The part of the picture that drawing covers; empty when there is nothing to draw.
QRectF subtitleOverlayArea(const qelo::subtitles::SubtitleLines &lines, const QRectF &picture);

} // namespace qelo::ui::subtitles
