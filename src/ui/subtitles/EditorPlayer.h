#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class QVideoSink;

namespace qelo::ui {
class MediaBackend;
class TranscriptPlayer;
} // namespace qelo::ui

namespace qelo::ui::subtitles {

// The media player the subtitle editor drives: position, length, play state, seeking, speed, and a video sink
// whose frames the video view paints. The transcript player stands behind it in the program.
class EditorPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isPlaying() const = 0;
    // True while media is loaded.
    virtual bool hasMedia() const = 0;
    // True once any media has been loaded (seeking needs a player object, kept after unloading).
    virtual bool hasPlayer() const = 0;
    // The picture's size as shown (rotation applied), or none for audio and while loading.
    virtual std::optional<QSizeF> videoSize() const = 0;
    virtual QVideoSink *videoSink() const = 0;

    // Loads a file with a first known duration; a missing file leaves the player without media.
    virtual void loadMedia(const std::optional<QString> &path, double knownDuration) = 0;
    virtual void unloadMedia() = 0;
    // Pauses when playing; otherwise plays, from the start when within 0.1 s of the end.
    virtual void togglePlayback() = 0;
    // Seeks exactly; with `play`, starts a paused player. Nothing without a player object.
    virtual void seek(double seconds, bool play) = 0;
    virtual double rate() const = 0;
    virtual void setRate(double rate) = 0;
    // The transcript player behind this one, whose transport bar the editor shows; none without one.
    virtual TranscriptPlayer *transcriptPlayer() const { return nullptr; }

signals:
    void currentTimeChanged();
    void durationChanged();
    void playingChanged();
    void videoSizeChanged();
    void mediaChanged();
};

// The editor's player over the transcript window's: the same media backend, position reports, speed and
// transport bar, with a video sink added for the picture.
class MediaEditorPlayer : public EditorPlayer
{
    Q_OBJECT

public:
    // Plays through Qt Multimedia.
    explicit MediaEditorPlayer(QObject *parent = nullptr);
    explicit MediaEditorPlayer(std::unique_ptr<MediaBackend> backend, QObject *parent = nullptr);
    ~MediaEditorPlayer() override;

    double currentTime() const override;
    double duration() const override;
    bool isPlaying() const override;
    bool hasMedia() const override;
    bool hasPlayer() const override;
    std::optional<QSizeF> videoSize() const override;
    QVideoSink *videoSink() const override { return m_sink; }
    TranscriptPlayer *transcriptPlayer() const override { return m_player; }

    void loadMedia(const std::optional<QString> &path, double knownDuration) override;
    void unloadMedia() override;
    void togglePlayback() override;
    void seek(double seconds, bool play) override;
    double rate() const override;
    void setRate(double rate) override;

private:
    void noteFrameSize();

    QVideoSink *m_sink;
    TranscriptPlayer *m_player;
    // The size of the pictures as they arrive, for media whose probe told none.
    std::optional<QSizeF> m_frameSize;
};

} // namespace qelo::ui::subtitles
