/*
 * Converts the blocks of a live stream to mono float samples at the canonical rate. Creation
 * decides who mixes the channels: planar float with two or more channels is folded here by
 * downmixToMono, and FFmpeg then sees a mono stream; other formats go to FFmpeg as they are. Both
 * forms of convert end in the same call, whose filter state carries over, so blocks must come in
 * stream order.
 */
#include "audio/Resampler.h"

#include "common/CanonicalFormat.h"

#include <algorithm>

namespace qelo::audio {

namespace {

AVSampleFormat ffmpegSampleFormat(const InputFormat &format)
{
    using enum InputFormat::SampleType;
    // A single channel has the same layout either way, so mono counts as packed.
    const bool planar = !format.interleaved && format.channelCount > 1;
    switch (format.sampleType) {
    case uint8:
        return planar ? AV_SAMPLE_FMT_U8P : AV_SAMPLE_FMT_U8;
    case int16:
        return planar ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S16;
    case int32:
        return planar ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S32;
    case float32:
        return planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_NONE;
}

} // namespace

int InputFormat::bytesPerSample() const
{
    switch (sampleType) {
    case SampleType::uint8:
        return 1;
    case SampleType::int16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    }
    return 0;
}

Resampler::Resampler(const InputFormat &format, bool foldsChannels, SwrPtr swr)
    : m_inputFormat(format), m_foldsChannels(foldsChannels), m_swr(std::move(swr))
{}

std::unique_ptr<Resampler> Resampler::create(const InputFormat &format)
{
    if (!format.isUsable())
        return nullptr;
    // When folding, the converter is set up for one packed float channel, matching the single
    // plane that convert passes on.
    const bool folds = format.channelCount >= 2 && format.sampleType == InputFormat::SampleType::float32
                       && !format.interleaved;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, folds ? 1 : format.channelCount);
    const AVSampleFormat sampleFormat = folds ? AV_SAMPLE_FMT_FLT : ffmpegSampleFormat(format);
    SwrPtr swr = makeCanonicalSwr(layout, sampleFormat, format.sampleRate);
    av_channel_layout_uninit(&layout);
    if (!swr)
        return nullptr;
    return std::unique_ptr<Resampler>(new Resampler(format, folds, std::move(swr)));
}

std::vector<float> Resampler::convert(const void *const *planes, int frameCount)
{
    if (!planes || frameCount <= 0)
        return {};
    std::optional<std::vector<float>> folded;
    const void *foldedPlane = nullptr;
    if (m_foldsChannels) {
        folded = downmixToMono(reinterpret_cast<const float *const *>(planes), m_inputFormat.channelCount,
                               frameCount);
        if (!folded)
            return {};
        foldedPlane = folded->data();
        // Points at the folded samples, which are declared outside this branch so that they
        // outlive it until swr_convert has read them.
        planes = &foldedPlane;
    }
    // An upper bound that counts input still held from earlier calls. 480 frames at 48 kHz give
    // about 160 samples at 16 kHz.
    const int capacity = swr_get_out_samples(m_swr.get(), frameCount);
    if (capacity <= 0)
        return {};
    std::vector<float> out(static_cast<size_t>(capacity));
    auto *outPlane = reinterpret_cast<uint8_t *>(out.data());
    const int produced = swr_convert(m_swr.get(), &outPlane, capacity,
                                     reinterpret_cast<const uint8_t *const *>(planes), frameCount);
    // Zero is no error: the filter may have kept the whole input for the next call.
    if (produced <= 0)
        return {};
    out.resize(size_t(produced));
    return out;
}

std::vector<float> Resampler::convert(QByteArrayView interleaved)
{
    const int frameBytes = m_inputFormat.bytesPerSample() * m_inputFormat.channelCount;
    // One run of bytes cannot supply a pointer per channel.
    if (!m_inputFormat.interleaved && m_inputFormat.channelCount > 1)
        return {};
    const void *plane = interleaved.data();
    // The division drops an incomplete last frame, so callers keep leftover bytes themselves. The
    // divisor is not zero, as create refuses formats without channels.
    return convert(&plane, int(interleaved.size() / frameBytes));
}

// Stereo 0.8 and 0.4 give 0.6. With three channels starting 0.8 and 0.7, the sum 1.5 is limited to
// 1.0 and the third is ignored. A channel count of zero gives silence of the full length.
std::optional<std::vector<float>> downmixToMono(const float *const *channels, int channelCount, int frameCount)
{
    if (!channels || frameCount < 0)
        return std::nullopt;
    std::vector<float> mono(size_t(frameCount), 0.0f);
    if (channelCount <= 0)
        return mono;
    const float scale = channelCount == 2 ? 0.5f : 1.0f;
    for (int i = 0; i < frameCount; ++i) {
        float sum = channels[0][i];
        if (channelCount > 1)
            sum += channels[1][i];
        mono[size_t(i)] = std::clamp(sum * scale, -1.0f, 1.0f);
    }
    return mono;
}

} // namespace qelo::audio
