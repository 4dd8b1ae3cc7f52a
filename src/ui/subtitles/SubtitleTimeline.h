#pragma once

#include "subtitles/TimelineViewState.h"

#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/TimelineInteraction.h"

#include <QByteArray>
#include <QPointer>
#include <QHash>
#include <QWidget>

namespace qelo::subtitles {
class SubtitleEditor;
class TimelineModel;
} // namespace qelo::subtitles

namespace qelo::ui::subtitles {



// The waveform timeline: a time ruler, the waveform, one block per cue and the playhead, with two zoom
// buttons in its top right corner. Gestures become requests (seek, select, set a start or an end, move); the
// timeline never edits a cue itself.
class SubtitleTimeline : public QWidget
{
    Q_OBJECT

public:
    SubtitleTimeline(qelo::subtitles::SubtitleEditor *editor, EditorPlayer *player,
                     qelo::subtitles::TimelineModel *model, QWidget *parent = nullptr);

    void setPeaks(const QByteArray &peaks);
    const QByteArray &peaks() const { return m_peaks; }
    // The media length used for clamping: the larger of the project's and the player's.
    double duration() const;
    TimelineBands bands() const { return m_bands; }
    std::optional<DragMode> drag() const { return m_gesture.mode(); }

    // The zoom buttons: about the playhead, out by 0.625, in by 1.6.
    void zoomOut();
    void zoomIn();

signals:
    void requested(const qelo::ui::subtitles::TimelineRequest &request);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    void followEdit();
    // Keeps an edited or added cue for the repaint that follows the edit, and its length for painting.
    void noteEditedCue(qsizetype index);
    void repaintBlock(const std::optional<QUuid> &id);
    void repaintArea(const QRectF &area);
    TimelineViewport viewport() const;
    TimelineScene scene() const;
    void send(const QList<TimelineRequest> &requests);
    void applyScroll(const TimelineScroll &scroll);
    void placeZoomGroup();

    QPointer<qelo::subtitles::SubtitleEditor> m_editor;
    QPointer<EditorPlayer> m_player;
    QPointer<qelo::subtitles::TimelineModel> m_model;
    QByteArray m_peaks;
    // The blocks as last painted, and the cues the edit being told has changed or added: an edit repaints
    // only the places its cues left and took.
    QHash<QUuid, QRectF> m_paintedBlocks;
    QList<qsizetype> m_changedCues;
    std::optional<QUuid> m_selected;
    // No cue lasts longer than this: painting looks only at the cues that start this long before the view
    // or later. It grows with the cues edits change or add, and is never less than the longest cue.
    double m_longestCue = 0;
    TimelineBands m_bands;
    TimelineGesture m_gesture;
    QPointF m_pressedAt;
    bool m_pressed = false;
    qelo::subtitles::TimelineViewState m_viewState;
    QWidget *m_zoomGroup = nullptr;
};

} // namespace qelo::ui::subtitles
