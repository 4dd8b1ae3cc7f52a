/*
 * Drives the editor's playback by forwarding calls to a TranscriptPlayer and relaying its change
 * signals under the EditorPlayer interface. What it adds is a video sink: the frames that arrive
 * there supply a picture size when the player itself knows none. That size is kept until the next
 * load.
 */
#include "ui/subtitles/EditorPlayer.h"

#include "ui/transcript/QtMediaBackend.h"
#include "ui/transcript/TranscriptPlayer.h"

#include <QVideoFrame>
#include <QVideoSink>

namespace qelo::ui::subtitles {

MediaEditorPlayer::MediaEditorPlayer(QObject *parent)
    : MediaEditorPlayer(std::make_unique<QtMediaBackend>(), parent)
{
}

// The sink and the player are both children of this object. The player takes over the backend.
MediaEditorPlayer::MediaEditorPlayer(std::unique_ptr<MediaBackend> backend, QObject *parent)
    : EditorPlayer(parent), m_sink(new QVideoSink(this)), m_player(new TranscriptPlayer(std::move(backend), this))
{
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaEditorPlayer::noteFrameSize);
    connect(m_player, &TranscriptPlayer::currentTimeChanged, this, &EditorPlayer::currentTimeChanged);
    connect(m_player, &TranscriptPlayer::durationChanged, this, &EditorPlayer::durationChanged);
    connect(m_player, &TranscriptPlayer::isPlayingChanged, this, &EditorPlayer::playingChanged);
    connect(m_player, &TranscriptPlayer::hasMediaChanged, this, &EditorPlayer::mediaChanged);
    connect(m_player, &TranscriptPlayer::videoSizeChanged, this, &EditorPlayer::videoSizeChanged);
}

MediaEditorPlayer::~MediaEditorPlayer()
{
    // The backend's player lets go of the sink before the sink goes.
    m_player->setVideoSink(nullptr);
}

double MediaEditorPlayer::currentTime() const
{
    return m_player->currentTime();
}

double MediaEditorPlayer::duration() const
{
    return m_player->duration();
}

bool MediaEditorPlayer::isPlaying() const
{
    return m_player->isPlaying();
}

bool MediaEditorPlayer::hasMedia() const
{
    return m_player->hasMedia();
}

bool MediaEditorPlayer::hasPlayer() const
{
    return m_player->hasPlayer();
}

std::optional<QSizeF> MediaEditorPlayer::videoSize() const
{
    // unloadMedia() leaves m_frameSize in place, so this check is what hides the old size once the
    // media is gone.
    if (!m_player->hasMedia())
        return std::nullopt;
    return m_player->videoSize() ? m_player->videoSize() : m_frameSize;
}

void MediaEditorPlayer::loadMedia(const std::optional<QString> &path, double knownDuration)
{
    // Cleared before loading, so the last file's picture size isn't reported for the new one.
    m_frameSize.reset();
    m_player->loadMedia(path, knownDuration);
}

void MediaEditorPlayer::unloadMedia()
{
    m_player->unloadMedia();
}

void MediaEditorPlayer::togglePlayback()
{
    m_player->togglePlayback();
}

void MediaEditorPlayer::seek(double seconds, bool play)
{
    m_player->seek(seconds, play);
}

double MediaEditorPlayer::rate() const
{
    return m_player->rate();
}

void MediaEditorPlayer::setRate(double rate)
{
    m_player->setRate(float(rate));
}

void MediaEditorPlayer::noteFrameSize()
{
    const QVideoFrame frame = m_sink->videoFrame();
    // The player's own size takes precedence; frames are measured only while it has none.
    if (!frame.isValid() || !m_player->hasMedia() || m_player->videoSize())
        return;
    QSizeF size = frame.size();
    const QtVideo::Rotation rotation = frame.rotation();
    // A quarter turn swaps the sides: a 1920×1080 frame rotated by 90° is shown as 1080×1920. A
    // half turn leaves the size as it is.
    if (rotation == QtVideo::Rotation::Clockwise90 || rotation == QtVideo::Rotation::Clockwise270)
        size.transpose();
    // This runs for each new frame, so the signal is sent only when the size differs.
    if (m_frameSize != size) {
        m_frameSize = size;
        emit videoSizeChanged();
    }
}

} // namespace qelo::ui::subtitles
