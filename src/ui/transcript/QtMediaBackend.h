/*
 * Declares a media backend in which each load builds a new player and audio output, the transport
 * calls act on that player, and a timer reports the position while it plays under observation.
 */
#pragma once

#include "ui/transcript/MediaBackend.h"

#include <QPointer>
#include <QTimer>
#include <QVideoSink>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace qelo::ui {

// Plays through Qt Multimedia on the default audio output; facts are probed with FFmpeg on a worker.
class QtMediaBackend final : public MediaBackend
{
    Q_OBJECT

public:
    explicit QtMediaBackend(QObject *parent = nullptr);
    ~QtMediaBackend() override;

    void load(const QString &path) override;
    void play(float rate) override;
    void pause() override;
    void seek(double seconds) override;
    void setRate(float rate) override;
    void setObserving(bool observing) override;
    QFuture<MediaFacts> probe(const QString &path) override;
    void setVideoSink(QVideoSink *sink) override;

private:
    void reportTime();
    void showFrameAtPosition();
    void followPlaybackState();

    // Null until the first load; later loads delete and replace it.
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    // Kept for the next player; becomes null by itself if the sink is destroyed first.
    QPointer<QVideoSink> m_videoSink;
    QTimer m_ticker;
    bool m_observing = false;
};

} // namespace qelo::ui
