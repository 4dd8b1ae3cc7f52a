/*
 * Keeps the playback state that the interface shows and passes commands on to a MediaBackend. Time
 * and end reports from the backend count only while m_observing is set, between loadMedia and
 * unloadMedia. The private setters store a value before emitting its signal and stay silent when
 * nothing changed.
 */
#include "ui/transcript/TranscriptPlayer.h"

#include "ui/transcript/QtMediaBackend.h"

#include <QFileInfo>

#include <cmath>

namespace qelo::ui {

TranscriptPlayer::TranscriptPlayer(QObject *parent)
    : TranscriptPlayer(std::make_unique<QtMediaBackend>(), parent)
{
}

TranscriptPlayer::TranscriptPlayer(std::unique_ptr<MediaBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    connect(m_backend.get(), &MediaBackend::timeObserved, this, [this](double seconds) {
        if (m_observing)
            setCurrentTime(seconds);
    });
    // The current time is left at the end, which is how togglePlayback knows to start over.
    connect(m_backend.get(), &MediaBackend::reachedEnd, this, [this] {
        if (m_observing)
            setIsPlaying(false);
    });
}

TranscriptPlayer::~TranscriptPlayer() = default;

void TranscriptPlayer::loadMedia(const std::optional<QString> &path, double knownDuration)
{
    unloadMedia();
    // Raised even when no file follows, so facts still being read for the previous one are
    // dropped: a probe started at 1 no longer matches 2.
    const quint64 generation = ++m_generation;
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) {
        m_hasPlayer = false;
        setDuration(0);
        setHasMedia(false);
        setVideoSize(std::nullopt);
        return;
    }
    m_backend->load(*path);
    m_hasPlayer = true;
    setHasMedia(true);
    setCurrentTime(0);
    setDuration(knownDuration);
    setVideoSize(std::nullopt);
    m_backend->probe(*path).then(this, [this, generation](const MediaFacts &facts) {
        if (generation == m_generation)
            applyFacts(facts);
    });
    m_observing = true;
    m_backend->setObserving(true);
}

void TranscriptPlayer::applyFacts(const MediaFacts &facts)
{
    // A missing, infinite, NaN or zero length leaves the known duration in place.
    if (facts.duration && std::isfinite(*facts.duration) && *facts.duration > 0)
        setDuration(*facts.duration);
    if (facts.videoSize)
        setVideoSize(facts.videoSize);
}

// m_hasPlayer and m_hasMedia are left as they are.
void TranscriptPlayer::unloadMedia()
{
    if (m_hasPlayer)
        m_backend->pause();
    m_observing = false;
    m_backend->setObserving(false);
    setIsPlaying(false);
}

void TranscriptPlayer::togglePlayback()
{
    if (!m_hasPlayer)
        return;
    if (m_isPlaying) {
        m_backend->pause();
    } else {
        // With a duration of 60, a time of 59.95 is past 59.9 and playback restarts at 0. A
        // duration of 0 means no length is known; without that test, playback would rewind on
        // every start.
        if (m_duration > 0 && m_currentTime >= m_duration - 0.1)
            m_backend->seek(0);
        m_backend->play(m_rate);
    }
    setIsPlaying(!m_isPlaying);
}

void TranscriptPlayer::seek(double seconds, bool play)
{
    if (!m_hasPlayer)
        return;
    m_backend->seek(seconds);
    // Must precede togglePlayback, which would otherwise judge the old time and could rewind to
    // the start instead of playing from `seconds`.
    setCurrentTime(seconds);
    if (play && !m_isPlaying)
        togglePlayback();
}

void TranscriptPlayer::setRate(float rate)
{
    const bool changed = rate != m_rate;
    m_rate = rate;
    // While paused the backend is not told; togglePlayback hands it m_rate on the next start.
    if (m_isPlaying && m_hasPlayer)
        m_backend->setRate(rate);
    if (changed)
        emit rateChanged();
}

void TranscriptPlayer::setVideoSink(QVideoSink *sink)
{
    m_backend->setVideoSink(sink);
}

void TranscriptPlayer::setIsPlaying(bool value)
{
    if (value == m_isPlaying)
        return;
    m_isPlaying = value;
    emit isPlayingChanged();
}

void TranscriptPlayer::setCurrentTime(double value)
{
    if (value == m_currentTime)
        return;
    m_currentTime = value;
    emit currentTimeChanged();
}

void TranscriptPlayer::setDuration(double value)
{
    if (value == m_duration)
        return;
    m_duration = value;
    emit durationChanged();
}

void TranscriptPlayer::setHasMedia(bool value)
{
    if (value == m_hasMedia)
        return;
    m_hasMedia = value;
    emit hasMediaChanged();
}

void TranscriptPlayer::setVideoSize(const std::optional<QSizeF> &value)
{
    if (value == m_videoSize)
        return;
    m_videoSize = value;
    emit videoSizeChanged();
}

} // namespace qelo::ui
