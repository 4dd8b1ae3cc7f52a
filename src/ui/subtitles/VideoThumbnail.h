#pragma once

#include "design/Motion.h"

#include <QCache>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace qelo::ui::subtitles {

// The largest still frame made for a card.
inline constexpr QSize thumbnailMaximumSize{640, 360};

// Where the still is taken: one second in, or the middle of a clip shorter than two seconds; the start when
// the length is unknown.
double thumbnailFrameTime(std::optional<double> duration);

// One frame of the media's first video stream at thumbnailFrameTime, turned upright as its display matrix
// says and scaled to fit thumbnailMaximumSize. None for audio-only media, media that cannot be read, and a
// frame that cannot be decoded. Blocks: call it from a worker.
std::optional<QImage> makeThumbnail(const QString &path);

// The frames made so far, by media path, for the rest of the process; bounded by their pixel memory, the
// least recently used going first. Only frames are kept: a failure is tried again next time. Main thread.
class ThumbnailCache
{
public:
    static constexpr qsizetype maximumBytes = 64 * 1024 * 1024;

    static ThumbnailCache &shared();

    std::optional<QImage> find(const QString &path) const;
    void insert(const QString &path, const QImage &image);
    void clear();

private:
    QCache<QString, QImage> m_frames{maximumBytes};
};

// A 16:9 picture of a project's video: the dark backdrop with the still frame filling it once it has been
// made, the brand mark faintly until then (and for media without a picture), the whole clipped to rounded
// corners. The card lays its length badge and its hover border over it. The frame is made on a worker when
// the view comes on screen; a late result for another file or a view that is gone is dropped.
class VideoThumbnail : public QWidget
{
    Q_OBJECT

public:
    static constexpr double cornerRadius = 8;
    static constexpr double markSize = 36;

    explicit VideoThumbnail(QWidget *parent = nullptr);

    // The media file; none shows the mark and makes nothing.
    void setMediaPath(const std::optional<QString> &path);
    std::optional<QString> mediaPath() const { return m_path; }
    const QImage &image() const { return m_image; }

    // What is laid over the picture: the length at the bottom right, and the border (eased to the accent
    // colour while highlighted, at once under reduced motion).
    void setBadgeText(const QString &text);
    QString badgeText() const { return m_badge; }
    void setHighlighted(bool highlighted);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // A frame arrived (or none could be made) for the current file.
    void imageReady();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void load();

    std::optional<QString> m_path;
    QImage m_image;
    QString m_badge;
    bool m_highlighted = false;
    // 0 shows the faint border, 1 the accent border; eased on hover.
    design::AnimatedValue m_highlight{this, 0};
    bool m_loading = false;
    quint64 m_generation = 0;
};

} // namespace qelo::ui::subtitles
