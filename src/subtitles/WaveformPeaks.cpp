#include "subtitles/WaveformPeaks.h"

#include "audio/CanonicalFormat.h"
#include "audio/FfmpegHandles.h"

#include <QFile>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace qelo::subtitles {

namespace {

// Canonical samples are converted in blocks of this many, so the 8 kHz copy never exists whole.
constexpr qsizetype conversionBlock = 16000;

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

audio::SwrPtr makeEightKilohertzSwr()
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, PeakReducer::sampleRate, &mono, AV_SAMPLE_FMT_FLT,
                            audio::kCanonicalSampleRate, 0, nullptr) < 0)
        return {};
    audio::SwrPtr swr(raw);
    if (swr_init(swr.get()) < 0)
        return {};
    return swr;
}

// Feeds `count` canonical samples (nothing to drain the converter) through to the reducer.
bool convertInto(SwrContext *swr, const float *samples, int count, PeakReducer &reducer,
                 std::vector<qint16> &scratch)
{
    const int room = swr_get_out_samples(swr, count);
    if (room < 0)
        return false;
    scratch.resize(size_t(std::max(room, 1)));
    auto *out = reinterpret_cast<uint8_t *>(scratch.data());
    const auto *in = reinterpret_cast<const uint8_t *>(samples);
    const int produced = swr_convert(swr, &out, room, samples ? &in : nullptr, count);
    if (produced < 0)
        return false;
    reducer.add(scratch.data(), produced);
    return true;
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
    auto samples = audio::AudioDecoder::decode(mediaPath, {}, std::move(stop));
    if (!samples)
        return std::unexpected(samples.error());
    const audio::SwrPtr swr = makeEightKilohertzSwr();
    if (!swr)
        return std::unexpected(audio::DecodeError::readerFailed(audio::ffmpegErrorText(AVERROR(EINVAL))));
    PeakReducer reducer;
    std::vector<qint16> scratch;
    const qsizetype total = qsizetype(samples->size());
    for (qsizetype from = 0; from < total; from += conversionBlock) {
        const int count = int(std::min(conversionBlock, total - from));
        if (!convertInto(swr.get(), samples->data() + from, count, reducer, scratch))
            return std::unexpected(audio::DecodeError::readerFailed(audio::ffmpegErrorText(AVERROR(EINVAL))));
    }
    if (!convertInto(swr.get(), nullptr, 0, reducer, scratch))
        return std::unexpected(audio::DecodeError::readerFailed(audio::ffmpegErrorText(AVERROR(EINVAL))));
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
