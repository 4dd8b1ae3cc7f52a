/*
 * Produces the loudness levels of a media file. A load is queued on a background pool, where the
 * cache is tried first; otherwise the decoder's float blocks are converted to 16-bit samples and
 * fed to a reducer, whose finished levels are cached and returned. The reducer keeps a partial
 * window between blocks, so block sizes do not affect the result.
 */
#include "subtitles/WaveformPeaks.h"

#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <span>

namespace qelo::subtitles {

namespace {

QThreadPool &peaksPool()
{
    // One thread makes loads run one after another. The pool is never deleted, so no destructor
    // waits at exit for a decode still running.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return *pool;
}

qint16 toSixteenBit(float sample)
{
    // A sample of 0.5 becomes 16384, while 1.0 would give 32768 and is clamped to 32767.
    return qint16(std::clamp(std::lrint(double(sample) * 32768.0), -32768L, 32767L));
}

// Float samples become 16-bit ones a stack block at a time, so the reducer never needs them all at once.
void reduceFloats(std::span<const float> samples, PeakReducer &reducer)
{
    constexpr size_t block = 4096;
    qint16 out[block];
    while (!samples.empty()) {
        const size_t count = std::min(block, samples.size());
        std::ranges::transform(samples.first(count), out, toSixteenBit);
        reducer.add(out, qsizetype(count));
        samples = samples.subspan(count);
    }
}

QByteArray readCache(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeCache(const QString &path, const QByteArray &peaks)
{
    QSaveFile file(path);
    // Returning before the commit discards the temporary data and leaves an earlier cache file as
    // it was. A failed write goes unreported, as the cache only spares a later decode.
    if (!file.open(QIODevice::WriteOnly) || file.write(peaks) != peaks.size())
        return;
    file.commit();
}

} // namespace

void PeakReducer::add(const qint16 *samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = samples[i];
        // The lowest sample has no positive 16-bit counterpart, so it counts as 32767, the same as
        // the loudest positive one.
        const auto magnitude = quint16(sample == -32768 ? 32767 : std::abs(sample));
        m_maximum = std::max(m_maximum, magnitude);
        if (++m_seen == windowSamples) {
            m_raw.push_back(m_maximum);
            m_maximum = 0;
            m_seen = 0;
        }
    }
}

QByteArray PeakReducer::finish()
{
    if (m_seen > 0) {
        m_raw.push_back(m_maximum);
        m_maximum = 0;
        m_seen = 0;
    }
    const size_t n = m_raw.size();
    double reference = 1;
    if (n > 0) {
        // The selection reorders its input, so it works on a copy; m_raw must stay in time order.
        // With 100 windows it picks index 98, with one window index 0.
        std::vector<quint16> sorted = m_raw;
        const auto at = sorted.begin() + std::ptrdiff_t(std::min(n * 98 / 100, n - 1));
        std::nth_element(sorted.begin(), at, sorted.end());
        reference = *at;
    }
    // A floor of 1 avoids dividing by zero in silence. With a reference of 1000, a window of 500
    // gives 128 and one of 2000 is capped at 255.
    const double divisor = std::max(reference, 1.0);
    QByteArray levels(qsizetype(n), Qt::Uninitialized);
    for (size_t i = 0; i < n; ++i)
        levels[qsizetype(i)] = char(quint8(std::min(255.0, std::round(m_raw[i] / divisor * 255))));
    return levels;
}

QString peaksCachePath(const QString &mediaPath)
{
    return mediaPath + QStringLiteral(".peaks");
}

std::expected<QByteArray, audio::DecodeError> computePeaks(const QString &mediaPath, std::stop_token stop)
{
    PeakReducer reducer;
    const auto decoded = audio::AudioDecoder::decodeInBlocks(
        mediaPath, PeakReducer::sampleRate, [&reducer](std::span<const float> block) { reduceFloats(block, reducer); },
        {}, std::move(stop));
    if (!decoded)
        return std::unexpected(decoded.error());
    return reducer.finish();
}

QByteArray loadPeaksNow(const QString &mediaPath, std::stop_token stop)
{
    const QString cachePath = peaksCachePath(mediaPath);
    if (QByteArray cached = readCache(cachePath); !cached.isEmpty())
        return cached;
    const auto computed = computePeaks(mediaPath, stop);
    // The stop is checked again after the decode, so a stopped load neither returns nor caches its
    // levels.
    if (!computed || computed->isEmpty() || stop.stop_requested())
        return {};
    writeCache(cachePath, *computed);
    return *computed;
}

QFuture<QByteArray> loadPeaks(const QString &mediaPath, std::stop_token stop)
{
    // A promise can be moved but not copied, so a shared pointer lets the queued task hold it and
    // keeps it alive after this function returns.
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    peaksPool().start([promise, mediaPath, stop = std::move(stop)] {
        promise->addResult(loadPeaksNow(mediaPath, stop));
        promise->finish();
    });
    return future;
}

} // namespace qelo::subtitles
