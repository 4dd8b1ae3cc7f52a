#pragma once

#include "ui/transcript/MediaBackend.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace qelo::ui {

// The media file played beside a transcript: whether it plays, where, how long it is, whether a file is
// loaded, the upright size of its picture and the playback speed. Main thread only.
class TranscriptPlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool hasMedia READ hasMedia NOTIFY hasMediaChanged)
    Q_PROPERTY(float rate READ rate WRITE setRate NOTIFY rateChanged)

public:
    // Plays through Qt Multimedia.
    explicit TranscriptPlayer(QObject *parent = nullptr);
    explicit TranscriptPlayer(std::unique_ptr<MediaBackend> backend, QObject *parent = nullptr);
    ~TranscriptPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool hasMedia() const { return m_hasMedia; }
    std::optional<QSizeF> videoSize() const { return m_videoSize; }
    float rate() const { return m_rate; }
    // Whether a player exists; it stays after unloadMedia until the next loadMedia.
    bool hasPlayer() const { return m_hasPlayer; }

    // Replaces whatever was loaded with the file at `path` (none, or a missing file, leaves the model empty).
    // `knownDuration` is shown until the file's own length has been read. Facts of an earlier file that
    // arrive after this call are dropped.
    void loadMedia(const std::optional<QString> &path, double knownDuration);
    // Stops observing and pauses; the player itself stays.
    void unloadMedia();
    // Pauses when playing; otherwise plays at `rate`, from the start when within 0.1 s of the end.
    void togglePlayback();
    // An exact jump to `seconds`, shown at once; with `play`, starts playback unless it is already playing.
    void seek(double seconds, bool play);
    // Applied at once while playing, kept for the next start otherwise.
    void setRate(float rate);
    // Where the pictures go (the subtitle editor paints them); the sink must outlive the player or be reset.
    void setVideoSink(QVideoSink *sink);

signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void hasMediaChanged();
    void videoSizeChanged();
    void rateChanged();

private:
    void setIsPlaying(bool value);
    void setCurrentTime(double value);
    void setDuration(double value);
    void setHasMedia(bool value);
    void setVideoSize(const std::optional<QSizeF> &value);
    void applyFacts(const MediaFacts &facts);

    std::unique_ptr<MediaBackend> m_backend;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_hasMedia = false;
    std::optional<QSizeF> m_videoSize;
    float m_rate = 1.0f;
    bool m_hasPlayer = false;
    bool m_observing = false;
    // Counts loadMedia calls, so that the facts of an earlier file are recognised and dropped.
    quint64 m_generation = 0;
};

} // namespace qelo::ui
