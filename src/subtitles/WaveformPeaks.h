#pragma once

#include "audio/AudioDecoder.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <expected>
#include <stop_token>
#include <vector>

namespace qelo::subtitles {

// Reduces 8 kHz 16-bit samples to one level per 10 ms (80 samples): the loudest magnitude of each window,
// scaled so that the 98th-percentile window reaches 255. Windows continue across the blocks given to `add`.
class PeakReducer
{
public:
    static constexpr int sampleRate = 8000;
    static constexpr int windowSamples = 80;

    void add(const qint16 *samples, qsizetype count);
    // The byte levels of all windows so far, the last one possibly partial.
    QByteArray finish();

private:
    std::vector<quint16> m_raw;
    quint16 m_maximum = 0;
    int m_seen = 0;
};

// The cache file beside the media: its full name with ".peaks" appended.
QString peaksCachePath(const QString &mediaPath);

// Decodes the whole audio (every track mixed) at 8 kHz and reduces it block by block as it arrives, so memory
// stays small however long the media is. Blocks; call it from a worker.
std::expected<QByteArray, audio::DecodeError> computePeaks(const QString &mediaPath, std::stop_token stop = {});

// The peaks of a media file: the cache when it holds at least one byte, otherwise computed on a low-priority
// worker and cached (atomically, and only after a complete decode). Empty when the media has no audio or
// cannot be decoded. Never blocks the caller. A stop ends the decode soon, with an empty result and no cache.
QFuture<QByteArray> loadPeaks(const QString &mediaPath, std::stop_token stop = {});

// The synchronous body of `loadPeaks`.
QByteArray loadPeaksNow(const QString &mediaPath, std::stop_token stop = {});

} // namespace qelo::subtitles
