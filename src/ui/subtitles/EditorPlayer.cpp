#include "ui/subtitles/EditorPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace qelo::ui::subtitles {

MediaEditorPlayer::MediaEditorPlayer(QObject *parent) : EditorPlayer(parent), m_sink(new QVideoSink(this))
{
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this] { noteFrameSize(); });
}

MediaEditorPlayer::~MediaEditorPlayer()
{
    if (m_player)
        m_player->stop();
}

void MediaEditorPlayer::loadMedia(const std::optional<QString> &path, double knownDuration)
{
    unloadMedia();
    if (!path || !QFileInfo(*path).isFile())
        return;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        m_player->setVideoSink(m_sink);
        // The player reports its position often; the editor follows it at a tenth of a second.
        connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (m_hasMedia && m_playing)
                setCurrentTime(ms / 1000.0);
        });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            if (ms > 0 && m_duration != ms / 1000.0) {
                m_duration = ms / 1000.0;
                emit durationChanged();
            }
        });
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            setPlaying(state == QMediaPlayer::PlayingState);
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia) {
                setCurrentTime(m_duration);
                setPlaying(false);
            }
        });
    }
    m_player->setSource(QUrl::fromLocalFile(*path));
    m_player->setPlaybackRate(m_rate);
    m_hasMedia = true;
    setCurrentTime(0);
    if (m_duration != knownDuration) {
        m_duration = knownDuration;
        emit durationChanged();
    }
    emit mediaChanged();
}

void MediaEditorPlayer::unloadMedia()
{
    if (m_player)
        m_player->pause();
    setPlaying(false);
    if (m_hasMedia) {
        m_hasMedia = false;
        if (m_videoSize) {
            m_videoSize.reset();
            emit videoSizeChanged();
        }
        emit mediaChanged();
    }
}

void MediaEditorPlayer::togglePlayback()
{
    if (!m_player)
        return;
    if (m_playing) {
        m_player->pause();
        setPlaying(false);
        return;
    }
    if (m_currentTime >= m_duration - 0.1)
        seek(0, false);
    m_player->setPlaybackRate(m_rate);
    m_player->play();
    setPlaying(true);
}

void MediaEditorPlayer::seek(double seconds, bool play)
{
    if (!m_player)
        return;
    m_player->setPosition(qint64(std::llround(std::max(seconds, 0.0) * 1000)));
    setCurrentTime(seconds);
    if (play && !m_playing)
        togglePlayback();
}

void MediaEditorPlayer::setRate(double rate)
{
    m_rate = rate;
    if (m_player)
        m_player->setPlaybackRate(rate);
}

void MediaEditorPlayer::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    emit currentTimeChanged();
}

void MediaEditorPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged();
}

void MediaEditorPlayer::noteFrameSize()
{
    const QVideoFrame frame = m_sink->videoFrame();
    if (!frame.isValid() || !m_hasMedia)
        return;
    QSizeF size = frame.size();
    const QtVideo::Rotation rotation = frame.rotation();
    if (rotation == QtVideo::Rotation::Clockwise90 || rotation == QtVideo::Rotation::Clockwise270)
        size.transpose();
    if (m_videoSize != size) {
        m_videoSize = size;
        emit videoSizeChanged();
    }
}

} // namespace qelo::ui::subtitles
