#include "audio/AudioDecoder.h"

#include "common/CanonicalFormat.h"
#include "audio/FfmpegHandles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <list>
#include <new>

namespace qelo::audio {

QString DecodeError::message() const
{
    switch (m_kind) {
    case Kind::readerFailed:
        return QCoreApplication::translate("AudioDecoder", "無法讀取音訊：%1").arg(m_reason);
    case Kind::noAudioTrack:
        return QCoreApplication::translate("AudioDecoder", "這個檔案沒有音軌。");
    case Kind::cancelled:
        return {};
    }
    return {};
}

namespace {

// No codec the decoder meets turns one byte of a file into more than a few canonical samples (8 kbit/s
// speech codecs give 16); a container whose stated duration implies more is lying, and its claim must not
// decide how much memory is set aside.
constexpr qint64 kMostSamplesPerFileByte = 32;
constexpr qint64 kReserveSlack = 1024;

// A whole decode is held in memory, so it stops at a day of audio: more than any recording the program
// makes, and far less than a damaged or hostile header can claim.
constexpr double kLongestWholeDecodeSeconds = 24 * 3600;

// Below this a "sample rate" is no audio but a damaged header; resampling it would turn every input sample
// into thousands of output samples at once.
constexpr int kLowestSampleRate = 1000;

// A track whose packets stop while another's go on has ended (or lags in a badly interleaved file): the mix
// is handed over this far behind the furthest the file has been read, the ended track counting as silence.
constexpr double kLaggingTrackSeconds = 5;

std::expected<FormatContextPtr, DecodeError> openMedia(const QString &path)
{
    AVFormatContext *raw = nullptr;
    const int opened = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (opened < 0)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(opened)));
    FormatContextPtr format(raw);
    const int probed = avformat_find_stream_info(format.get(), nullptr);
    if (probed < 0)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(probed)));
    return format;
}

std::optional<double> statedDuration(const AVFormatContext &format)
{
    if (format.duration == AV_NOPTS_VALUE || format.duration <= 0)
        return std::nullopt;
    const double seconds = double(format.duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

// One audio track: its decoder, its resampler, and where its next samples go in the mix.
struct Track
{
    int streamIndex = -1;
    CodecContextPtr codec;
    SwrPtr swr;
    int swrRate = 0;
    AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrLayout{};
    size_t cursor = 0;

    Track() = default;
    Track(const Track &) = delete;
    Track &operator=(const Track &) = delete;
    ~Track() { av_channel_layout_uninit(&swrLayout); }
};

// A list, so that tracks never move once made: each owns the channel layout its resampler was built for.
using Tracks = std::list<Track>;

class Decoder
{
public:
    Decoder(FormatContextPtr format, Tracks tracks, std::optional<double> duration, int sampleRate,
            std::optional<double> longestSeconds, const AudioDecoder::SampleBlock &block,
            const AudioDecoder::Progress &progress, std::stop_token stop)
        : m_format(std::move(format)), m_tracks(std::move(tracks)), m_duration(duration), m_sampleRate(sampleRate),
          m_longestSeconds(longestSeconds), m_block(block), m_progress(progress), m_stop(std::move(stop))
    {}

    std::expected<void, DecodeError> run();

private:
    std::expected<void, DecodeError> readPackets();
    std::expected<void, DecodeError> drainTracks();
    std::expected<void, DecodeError> decodePacket(Track &track, const AVPacket *packet);
    std::expected<void, DecodeError> appendFrame(Track &track, const AVFrame *frame);
    std::expected<void, DecodeError> appendConverted(Track &track, const uint8_t *const *input, int frames);
    std::expected<void, DecodeError> handOverMixed();
    std::expected<void, DecodeError> handOver(size_t end);
    bool ensureSwr(Track &track, const AVFrame &frame);
    float *roomFor(Track &track, size_t count);
    size_t decodedEnd() const { return m_mixStart + m_mix.size(); }
    void reportProgress();

    FormatContextPtr m_format;
    Tracks m_tracks;
    std::optional<double> m_duration;
    int m_sampleRate;
    std::optional<double> m_longestSeconds;
    const AudioDecoder::SampleBlock &m_block;
    const AudioDecoder::Progress &m_progress;
    std::stop_token m_stop;
    // The mix from sample m_mixStart on: what has not been handed to the caller yet.
    std::vector<float> m_mix;
    size_t m_mixStart = 0;
    std::vector<float> m_scratch;
    FramePtr m_frame{av_frame_alloc()};
    double m_lastReported = -1;
    // How far into the file (in seconds of its timeline) packets have been read.
    double m_demuxedSeconds = 0;
};

// Samples are handed over in blocks of at least this many (except the last), so that the mix stays small
// without calling the caller for every few hundred samples.
constexpr size_t kSmallestBlock = 4096;

DecodeError outOfMemory()
{
    return DecodeError::readerFailed(ffmpegErrorText(AVERROR(ENOMEM)));
}

std::expected<void, DecodeError> Decoder::run()
{
    if (!m_frame)
        return std::unexpected(outOfMemory());
    if (auto read = readPackets(); !read)
        return read;
    if (auto drained = drainTracks(); !drained)
        return drained;
    if (auto handed = handOver(decodedEnd()); !handed)
        return handed;
    // Headers without samples, an empty stream or bytes that only look like a format: nothing to hear.
    if (m_mixStart == 0)
        return std::unexpected(DecodeError::noAudioTrack());
    reportProgress();
    return {};
}

std::expected<void, DecodeError> Decoder::readPackets()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return std::unexpected(outOfMemory());
    for (;;) {
        if (m_stop.stop_requested())
            return std::unexpected(DecodeError::cancelled());
        const int read = av_read_frame(m_format.get(), packet.get());
        if (read == AVERROR_EOF)
            return {};
        if (read < 0)
            return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(read)));
        const auto track = std::ranges::find(m_tracks, packet->stream_index, &Track::streamIndex);
        std::expected<void, DecodeError> decoded;
        if (track != m_tracks.end()) {
            const AVStream *stream = m_format->streams[packet->stream_index];
            if (packet->pts != AV_NOPTS_VALUE) {
                const double reached =
                    double(packet->pts + std::max<int64_t>(packet->duration, 0)) * av_q2d(stream->time_base);
                if (std::isfinite(reached))
                    m_demuxedSeconds = std::max(m_demuxedSeconds, reached);
            }
            decoded = decodePacket(*track, packet.get());
        }
        av_packet_unref(packet.get());
        if (decoded)
            decoded = handOverMixed();
        if (!decoded)
            return decoded;
        reportProgress();
    }
}

// The decoders and resamplers hold back a little at the end of the stream; collect it.
std::expected<void, DecodeError> Decoder::drainTracks()
{
    for (Track &track : m_tracks) {
        if (auto drained = decodePacket(track, nullptr); !drained)
            return drained;
        if (track.swr) {
            if (auto flushed = appendConverted(track, nullptr, 0); !flushed)
                return flushed;
        }
    }
    return {};
}

std::expected<void, DecodeError> Decoder::decodePacket(Track &track, const AVPacket *packet)
{
    const int sent = avcodec_send_packet(track.codec.get(), packet);
    // A damaged packet is skipped, as players do; the rest of the file still decodes.
    if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(sent)));
    for (;;) {
        const int received = avcodec_receive_frame(track.codec.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received == AVERROR_INVALIDDATA)
            continue;
        if (received < 0)
            return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(received)));
        auto appended = appendFrame(track, m_frame.get());
        av_frame_unref(m_frame.get());
        if (!appended)
            return appended;
    }
}

bool Decoder::ensureSwr(Track &track, const AVFrame &frame)
{
    const auto format = AVSampleFormat(frame.format);
    if (track.swr && track.swrRate == frame.sample_rate && track.swrFormat == format
        && av_channel_layout_compare(&track.swrLayout, &frame.ch_layout) == 0)
        return true;
    AVChannelLayout layout{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
    else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
        return false;
    track.swr = makeCanonicalSwr(layout, format, frame.sample_rate, m_sampleRate);
    av_channel_layout_uninit(&layout);
    av_channel_layout_uninit(&track.swrLayout);
    if (!track.swr || av_channel_layout_copy(&track.swrLayout, &frame.ch_layout) < 0)
        return false;
    track.swrRate = frame.sample_rate;
    track.swrFormat = format;
    return true;
}

std::expected<void, DecodeError> Decoder::appendFrame(Track &track, const AVFrame *frame)
{
    if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
        return {};
    if (frame->sample_rate < kLowestSampleRate)
        return std::unexpected(DecodeError::readerFailed(
            QCoreApplication::translate("AudioDecoder", "取樣率 %1 Hz 不是可讀的音訊。").arg(frame->sample_rate)));
    if (!ensureSwr(track, *frame))
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(AVERROR(EINVAL))));
    return appendConverted(track, frame->extended_data, frame->nb_samples);
}

// Where `count` new samples of a track go: straight into the mix for a single track, into a scratch block
// that is then added into the mix when several tracks share it.
float *Decoder::roomFor(Track &track, size_t count)
{
    const size_t offset = track.cursor - m_mixStart;
    if (m_tracks.size() == 1) {
        if (m_mix.size() < offset + count)
            m_mix.resize(offset + count);
        return m_mix.data() + offset;
    }
    m_scratch.resize(count);
    return m_scratch.data();
}

std::expected<void, DecodeError> Decoder::appendConverted(Track &track, const uint8_t *const *input, int frames)
{
    const int room = swr_get_out_samples(track.swr.get(), frames);
    if (room < 0)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(room)));
    if (room == 0)
        return {};
    if (m_longestSeconds && double(track.cursor) + room > *m_longestSeconds * m_sampleRate + kReserveSlack)
        return std::unexpected(DecodeError::readerFailed(
            QCoreApplication::translate("AudioDecoder", "音訊超過 %n 小時，無法一次讀入。", nullptr,
                                        int(*m_longestSeconds / 3600))));
    float *out = nullptr;
    try {
        out = roomFor(track, size_t(room));
    } catch (const std::bad_alloc &) {
        return std::unexpected(outOfMemory());
    } catch (const std::length_error &) {
        return std::unexpected(outOfMemory());
    }
    auto *outPlane = reinterpret_cast<uint8_t *>(out);
    const int produced = swr_convert(track.swr.get(), &outPlane, room, const_cast<const uint8_t **>(input), frames);
    if (produced < 0)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(produced)));
    try {
        if (m_tracks.size() == 1) {
            m_mix.resize(track.cursor - m_mixStart + size_t(produced));
        } else {
            // Samples of a lagging track for a stretch already handed over are dropped.
            const size_t skipped = std::min(size_t(produced), m_mixStart - std::min(track.cursor, m_mixStart));
            const size_t kept = size_t(produced) - skipped;
            if (kept > 0) {
                const size_t offset = track.cursor + skipped - m_mixStart;
                if (m_mix.size() < offset + kept)
                    m_mix.resize(offset + kept);
                for (size_t i = 0; i < kept; ++i)
                    m_mix[offset + i] += m_scratch[skipped + i];
            }
        }
    } catch (const std::bad_alloc &) {
        return std::unexpected(outOfMemory());
    } catch (const std::length_error &) {
        return std::unexpected(outOfMemory());
    }
    track.cursor += size_t(produced);
    return {};
}

// Hands over what every track has reached, once that makes a block. A track that has ended, or lags more
// than kLaggingTrackSeconds behind how far the file has been read, no longer holds the others back: the
// mix goes on with silence for it.
std::expected<void, DecodeError> Decoder::handOverMixed()
{
    size_t mixed = std::ranges::min_element(m_tracks, {}, &Track::cursor)->cursor;
    const double behind = (m_demuxedSeconds - kLaggingTrackSeconds) * m_sampleRate;
    if (behind > double(mixed))
        mixed = std::min(size_t(behind), decodedEnd());
    if (mixed < m_mixStart + kSmallestBlock)
        return {};
    return handOver(mixed);
}

std::expected<void, DecodeError> Decoder::handOver(size_t end)
{
    const size_t count = end - m_mixStart;
    if (count == 0)
        return {};
    if (m_tracks.size() > 1) {
        for (size_t i = 0; i < count; ++i)
            m_mix[i] = std::clamp(m_mix[i], -1.0f, 1.0f);
    }
    try {
        m_block(std::span<const float>(m_mix.data(), count));
    } catch (const std::bad_alloc &) {
        return std::unexpected(outOfMemory());
    } catch (const std::length_error &) {
        return std::unexpected(outOfMemory());
    }
    m_mix.erase(m_mix.begin(), m_mix.begin() + std::ptrdiff_t(count));
    m_mixStart = end;
    return {};
}

// Reported in steps of a thousandth: enough for any progress bar, without flooding the caller.
void Decoder::reportProgress()
{
    if (!m_progress || !m_duration)
        return;
    const double fraction = std::min(double(decodedEnd()) / m_sampleRate / *m_duration, 1.0);
    if (fraction - m_lastReported < 0.001 && !(fraction == 1.0 && m_lastReported < 1.0))
        return;
    m_lastReported = fraction;
    m_progress(fraction);
}

// Opens a decoder for one audio stream; nothing but the reason when the stream cannot be decoded here.
std::expected<CodecContextPtr, int> openDecoder(const AVStream &stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return std::unexpected(AVERROR_DECODER_NOT_FOUND);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context)
        return std::unexpected(AVERROR(ENOMEM));
    int status = avcodec_parameters_to_context(context.get(), stream.codecpar);
    if (status >= 0)
        status = avcodec_open2(context.get(), codec, nullptr);
    if (status < 0)
        return std::unexpected(status);
    return context;
}

// Every audio track that can be decoded; a track in a codec this system lacks is left out of the mix rather
// than failing the whole file.
std::expected<Tracks, DecodeError> openTracks(const AVFormatContext &format)
{
    Tracks tracks;
    std::optional<int> failure;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream *stream = format.streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto codec = openDecoder(*stream);
        if (!codec) {
            failure = codec.error();
            continue;
        }
        Track &track = tracks.emplace_back();
        track.streamIndex = int(i);
        track.codec = std::move(*codec);
    }
    if (tracks.empty() && failure)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(*failure)));
    if (tracks.empty())
        return std::unexpected(DecodeError::noAudioTrack());
    return tracks;
}

// The file opened with every audio track it can decode, the others left out of demuxing.
struct OpenedAudio
{
    FormatContextPtr format;
    Tracks tracks;
    std::optional<double> duration;
};

std::expected<OpenedAudio, DecodeError> openAudio(const QString &path)
{
    auto format = openMedia(path);
    if (!format)
        return std::unexpected(format.error());
    auto tracks = openTracks(**format);
    if (!tracks)
        return std::unexpected(tracks.error());
    // Only the tracks being decoded are demuxed into packets.
    for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
        const bool used = std::ranges::contains(*tracks, int(i), &Track::streamIndex);
        (*format)->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const std::optional<double> duration = statedDuration(**format);
    return OpenedAudio{std::move(*format), std::move(*tracks), duration};
}

std::expected<void, DecodeError> runDecoder(OpenedAudio audio, int sampleRate, std::optional<double> longestSeconds,
                                            const AudioDecoder::SampleBlock &block,
                                            const AudioDecoder::Progress &progress, std::stop_token stop)
{
    Decoder decoder(std::move(audio.format), std::move(audio.tracks), audio.duration, sampleRate, longestSeconds,
                    block, progress, std::move(stop));
    return decoder.run();
}

// Decodes the first picture of the file's main video stream; the reason when none decodes.
std::expected<void, DecodeError> firstVideoFrame(AVFormatContext &format, std::stop_token stop)
{
    const int index = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(index)));
    auto codec = openDecoder(*format.streams[index]);
    if (!codec)
        return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(codec.error())));
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return std::unexpected(outOfMemory());
    int status = 0;
    while (!stop.stop_requested()) {
        status = av_read_frame(&format, packet.get());
        const bool ended = status == AVERROR_EOF;
        if (status < 0 && !ended)
            return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(status)));
        if (ended || packet->stream_index == index)
            avcodec_send_packet(codec->get(), ended ? nullptr : packet.get());
        av_packet_unref(packet.get());
        status = avcodec_receive_frame(codec->get(), frame.get());
        if (status >= 0)
            return {};
        if (ended || (status != AVERROR(EAGAIN) && status != AVERROR_INVALIDDATA))
            return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(ended ? AVERROR_INVALIDDATA : status)));
    }
    return std::unexpected(DecodeError::cancelled());
}

} // namespace

namespace AudioDecoder {

std::expected<std::vector<float>, DecodeError> decode(const QString &path, const Progress &progress,
                                                      std::stop_token stop)
{
    auto audio = openAudio(path);
    if (!audio)
        return std::unexpected(audio.error());
    std::vector<float> samples;
    try {
        samples.reserve(reservedSampleCount(audio->duration, QFileInfo(path).size()));
    } catch (const std::bad_alloc &) {
        return std::unexpected(outOfMemory());
    } catch (const std::length_error &) {
        return std::unexpected(outOfMemory());
    }
    // Once the samples outgrow what the file's size vouched for, its stated duration has proven believable
    // (highly compressed audio such as silence): room for all of it is taken at once rather than by doubling.
    const double stated = std::min(audio->duration.value_or(0), kLongestWholeDecodeSeconds);
    const size_t statedCount = size_t(stated * common::kCanonicalSampleRate) + size_t(kReserveSlack);
    const SampleBlock append = [&samples, statedCount](std::span<const float> block) {
        const size_t needed = samples.size() + block.size();
        if (needed > samples.capacity())
            samples.reserve(std::max({needed, statedCount, samples.capacity() + samples.capacity() / 2}));
        samples.insert(samples.end(), block.begin(), block.end());
    };
    if (auto decoded = runDecoder(std::move(*audio), common::kCanonicalSampleRate, kLongestWholeDecodeSeconds, append,
                                  progress, std::move(stop));
        !decoded)
        return std::unexpected(decoded.error());
    return samples;
}

std::expected<void, DecodeError> decodeInBlocks(const QString &path, int sampleRate, const SampleBlock &block,
                                                const Progress &progress, std::stop_token stop)
{
    auto audio = openAudio(path);
    if (!audio)
        return std::unexpected(audio.error());
    return runDecoder(std::move(*audio), sampleRate, std::nullopt, block, progress, std::move(stop));
}

std::expected<double, DecodeError> playableLength(const QString &path, std::stop_token stop)
{
    auto format = openMedia(path);
    if (!format)
        return std::unexpected(format.error());
    const std::optional<double> stated = statedDuration(**format);
    const bool hasAudio = av_find_best_stream(format->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    if (!hasAudio && av_find_best_stream(format->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) >= 0) {
        // A video without sound plays all the same once its pictures decode.
        if (auto frame = firstVideoFrame(**format, stop); !frame)
            return std::unexpected(frame.error());
        if (!stated)
            return std::unexpected(DecodeError::readerFailed(ffmpegErrorText(AVERROR_INVALIDDATA)));
        return *stated;
    }
    format->reset();

    auto audio = openAudio(path);
    if (!audio)
        return std::unexpected(audio.error());
    // With a stated duration, the first decoded block is proof enough: the decode is stopped there.
    std::stop_source enough;
    std::stop_callback forward(stop, [&enough] { enough.request_stop(); });
    bool heard = false;
    size_t decoded = 0;
    const SampleBlock count = [&](std::span<const float> block) {
        decoded += block.size();
        heard = true;
        if (stated)
            enough.request_stop();
    };
    const auto result = runDecoder(std::move(*audio), common::kCanonicalSampleRate, std::nullopt, count, {},
                                   enough.get_token());
    if (stop.stop_requested())
        return std::unexpected(DecodeError::cancelled());
    if (heard && stated)
        return *stated;
    if (!result)
        return std::unexpected(result.error());
    return double(decoded) / common::kCanonicalSampleRate;
}

size_t reservedSampleCount(std::optional<double> duration, qint64 fileSize)
{
    if (!duration || !(*duration > 0))
        return 0;
    const double expected = *duration * common::kCanonicalSampleRate + kReserveSlack;
    const double cap = double(std::max<qint64>(fileSize, 0)) * kMostSamplesPerFileByte + kReserveSlack;
    return size_t(std::min(expected, cap));
}

std::optional<double> mediaDuration(const QString &path)
{
    auto format = openMedia(path);
    if (!format)
        return std::nullopt;
    return statedDuration(**format);
}

namespace {

// The seconds of audio a RIFF/WAVE file's data chunk claims; none for another file, or for a data size
// of 0 or 0xFFFFFFFF, which writers that stream leave for "unknown".
std::optional<double> wavDataSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<quint32> byteRate;
    // Chunks up to the data chunk; a header of more than a few chunks is no header this reads.
    for (int chunk = 0; chunk < 64; ++chunk) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return std::nullopt;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        if (head.startsWith("data")) {
            if (!byteRate || *byteRate == 0 || size == 0 || size == 0xFFFFFFFFu)
                return std::nullopt;
            return double(size) / *byteRate;
        }
        if (head.startsWith("fmt ")) {
            const QByteArray format = file.read(qMin<quint32>(size, 16));
            if (format.size() < 12)
                return std::nullopt;
            byteRate = qFromLittleEndian<quint32>(format.constData() + 8);
            if (!file.seek(file.pos() - format.size()))
                return std::nullopt;
        }
        // Chunks are padded to an even size.
        if (!file.seek(file.pos() + qint64(size) + (size & 1)))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> statedLength(const QString &path)
{
    if (const std::optional<double> wav = wavDataSeconds(path))
        return wav;
    auto format = openMedia(path);
    if (!format || (*format)->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    // The audio's own length, not the container's: a video's picture may go on after its sound ends.
    std::optional<double> longest;
    for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
        const AVStream *stream = (*format)->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || stream->duration == AV_NOPTS_VALUE
            || stream->duration <= 0)
            continue;
        const double seconds = double(stream->duration) * av_q2d(stream->time_base);
        if (std::isfinite(seconds) && seconds > longest.value_or(0))
            longest = seconds;
    }
    return longest;
}

} // namespace AudioDecoder

} // namespace qelo::audio
