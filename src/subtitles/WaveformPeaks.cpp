#include "subtitles/WaveformPeaks.h"

#include "audio/CanonicalFormat.h"

#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace qelo::subtitles {

namespace {

QThreadPool &peaksPool()
{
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
    return qint16(std::clamp(std::lrint(double(sample) * 32768.0), -32768L, 32767L));
}

// Canonical 16 kHz samples become 8 kHz ones by averaging each pair (a two-tap low-pass before dropping
// every other sample), converted to 16-bit and reduced block by block.
void reduceCanonical(const std::vector<float> &samples, PeakReducer &reducer)
{
    static_assert(audio::kCanonicalSampleRate == 2 * PeakReducer::sampleRate);
    constexpr size_t block = 4096;
    qint16 out[block];
    size_t filled = 0;
    for (size_t i = 0; i < samples.size(); i += 2) {
        const float second = i + 1 < samples.size() ? samples[i + 1] : samples[i];
        out[filled++] = toSixteenBit((samples[i] + second) * 0.5f);
        if (filled == block) {
            reducer.add(out, qsizetype(filled));
            filled = 0;
        }
    }
    reducer.add(out, qsizetype(filled));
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
    if (!file.open(QIODevice::WriteOnly) || file.write(peaks) != peaks.size())
        return;
    file.commit();
}

} // namespace

void PeakReducer::add(const qint16 *samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = samples[i];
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
        std::vector<quint16> sorted = m_raw;
        const auto at = sorted.begin() + std::ptrdiff_t(std::min(n * 98 / 100, n - 1));
        std::nth_element(sorted.begin(), at, sorted.end());
        reference = *at;
    }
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
    const auto samples = audio::AudioDecoder::decode(mediaPath, {}, std::move(stop));
    if (!samples)
        return std::unexpected(samples.error());
    PeakReducer reducer;
    reduceCanonical(*samples, reducer);
    return reducer.finish();
}

QByteArray loadPeaksNow(const QString &mediaPath)
{
    const QString cachePath = peaksCachePath(mediaPath);
    if (QByteArray cached = readCache(cachePath); !cached.isEmpty())
        return cached;
    const auto computed = computePeaks(mediaPath);
    if (!computed || computed->isEmpty())
        return {};
    writeCache(cachePath, *computed);
    return *computed;
}

QFuture<QByteArray> loadPeaks(const QString &mediaPath)
{
    auto promise = std::make_shared<QPromise<QByteArray>>();
    QFuture<QByteArray> future = promise->future();
    promise->start();
    peaksPool().start([promise, mediaPath] {
        promise->addResult(loadPeaksNow(mediaPath));
        promise->finish();
    });
    return future;
}

} // namespace qelo::subtitles
