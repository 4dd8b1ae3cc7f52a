#pragma once

#include <QFuture>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>

class QVideoSink;

namespace qelo::ui {

// What a media file says about itself: its length and the upright size of its picture. Either is none when
// the file does not tell (an audio file has no picture; a stream may have no known length).
struct MediaFacts
{
    std::optional<double> duration;
    std::optional<QSizeF> videoSize;
};

// Reads a media file's facts with FFmpeg: the container's length when it is known and longer than zero, and
// the first video stream's size turned by its display rotation. Blocks; an unreadable file gives no facts.
MediaFacts probeMediaFacts(const QString &path);

// The media player under TranscriptPlayer: one loaded file, played, paused and sought. Lives on the main
// thread; position reports and the end-of-media report arrive there.
class MediaBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Makes a player for the file at `path`, replacing any earlier one. Never fails: a file that cannot be
    // played simply never plays.
    virtual void load(const QString &path) = 0;
    virtual void play(float rate) = 0;
    virtual void pause() = 0;
    // An exact seek, to the millisecond.
    virtual void seek(double seconds) = 0;
    virtual void setRate(float rate) = 0;
    // While observing, the position is reported every 0.1 s of playback and the end of the media once.
    virtual void setObserving(bool observing) = 0;
    // The facts of a file, read away from the main thread.
    virtual QFuture<MediaFacts> probe(const QString &path) = 0;
    // Where the pictures of this and every later file go; none shows no picture. A backend without
    // pictures ignores it.
    virtual void setVideoSink(QVideoSink *sink) { Q_UNUSED(sink); }

signals:
    void timeObserved(double seconds);
    void reachedEnd();
};

} // namespace qelo::ui
