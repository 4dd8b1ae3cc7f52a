#pragma once

#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>

class QMediaPlayer;
class QAudioOutput;
class QVideoSink;

namespace qelo::ui::subtitles {

// The media player the subtitle editor drives: position, length, play state, seeking, speed, and a video sink
// whose frames the video view paints. The transcript player can stand behind it through a thin adapter.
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

signals:
    void currentTimeChanged();
    void durationChanged();
    void playingChanged();
    void videoSizeChanged();
    void mediaChanged();
};

// The player over Qt Multimedia.
class MediaEditorPlayer : public EditorPlayer
{
    Q_OBJECT

public:
    explicit MediaEditorPlayer(QObject *parent = nullptr);
    ~MediaEditorPlayer() override;

    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool isPlaying() const override { return m_playing; }
    bool hasMedia() const override { return m_hasMedia; }
    bool hasPlayer() const override { return m_player != nullptr; }
    std::optional<QSizeF> videoSize() const override { return m_videoSize; }
    QVideoSink *videoSink() const override { return m_sink; }

    void loadMedia(const std::optional<QString> &path, double knownDuration) override;
    void unloadMedia() override;
    void togglePlayback() override;
    void seek(double seconds, bool play) override;
    double rate() const override { return m_rate; }
    void setRate(double rate) override;

private:
    void setCurrentTime(double seconds);
    void setPlaying(bool playing);
    void noteFrameSize();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink;
    double m_currentTime = 0;
    double m_duration = 0;
    double m_rate = 1;
    bool m_playing = false;
    bool m_hasMedia = false;
    std::optional<QSizeF> m_videoSize;
};

} // namespace qelo::ui::subtitles
