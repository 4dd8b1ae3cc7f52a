#include "ui/transcript/QtMediaBackend.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>

#include <cmath>

namespace qelo::ui {

QtMediaBackend::QtMediaBackend(QObject *parent)
    : MediaBackend(parent)
{
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, &QtMediaBackend::reportTime);
}

QtMediaBackend::~QtMediaBackend() = default;

void QtMediaBackend::load(const QString &path)
{
    delete m_player;
    delete m_output;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    m_player->setVideoSink(m_videoSink);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtMediaBackend::followPlaybackState);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && m_observing)
            emit reachedEnd();
        if (status == QMediaPlayer::LoadedMedia)
            showFrameAtPosition();
    });
    m_player->setSource(QUrl::fromLocalFile(path));
}

// A stopped player draws no picture, also after a seek; a paused one shows the frame at its position. Video
// that is not playing is therefore held paused, so that its picture is there from the start and after seeks.
void QtMediaBackend::showFrameAtPosition()
{
    if (m_player && m_player->hasVideo() && m_player->playbackState() == QMediaPlayer::StoppedState)
        m_player->pause();
}

void QtMediaBackend::play(float rate)
{
    if (!m_player)
        return;
    m_player->setPlaybackRate(rate);
    m_player->play();
}

void QtMediaBackend::pause()
{
    if (m_player)
        m_player->pause();
}

void QtMediaBackend::seek(double seconds)
{
    if (!m_player)
        return;
    showFrameAtPosition();
    m_player->setPosition(qint64(std::llround(std::max(seconds, 0.0) * 1000)));
}

void QtMediaBackend::setRate(float rate)
{
    if (m_player)
        m_player->setPlaybackRate(rate);
}

void QtMediaBackend::setObserving(bool observing)
{
    m_observing = observing;
    followPlaybackState();
}

QFuture<MediaFacts> QtMediaBackend::probe(const QString &path)
{
    auto promise = std::make_shared<QPromise<MediaFacts>>();
    QFuture<MediaFacts> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path] {
        promise->addResult(probeMediaFacts(path));
        promise->finish();
    });
    return future;
}

void QtMediaBackend::setVideoSink(QVideoSink *sink)
{
    m_videoSink = sink;
    if (m_player)
        m_player->setVideoSink(sink);
}

void QtMediaBackend::reportTime()
{
    if (m_player && m_observing)
        emit timeObserved(double(m_player->position()) / 1000.0);
}

// The position is reported every 0.1 s while playing, and once more when playback stops or pauses so that
// the last position is not lost between two ticks.
void QtMediaBackend::followPlaybackState()
{
    const bool playing = m_observing && m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    if (playing && !m_ticker.isActive())
        m_ticker.start();
    else if (!playing && m_ticker.isActive()) {
        m_ticker.stop();
        reportTime();
    }
}

} // namespace qelo::ui
