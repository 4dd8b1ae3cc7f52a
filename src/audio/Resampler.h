#pragma once

#include "audio/FfmpegHandles.h"

#include <QByteArrayView>

#include <memory>
#include <optional>
#include <vector>

namespace qelo::audio {

// The shape of the buffers a live stream delivers.
struct InputFormat
{
    enum class SampleType { uint8, int16, int32, float32 };

    int sampleRate = 0;
    int channelCount = 0;
    SampleType sampleType = SampleType::float32;
    bool interleaved = true;

    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    int bytesPerSample() const;
};

// Converts the buffers of one live stream to canonical samples. The conversion keeps filter state from one
// buffer to the next, so a resampler belongs to exactly one stream and one thread.
class Resampler
{
public:
    // Nothing when no converter can be built for the format.
    static std::unique_ptr<Resampler> create(const InputFormat &format);

    const InputFormat &inputFormat() const { return m_inputFormat; }
    // True when the resampler folds planar float channels itself before converting.
    bool foldsChannels() const { return m_foldsChannels; }

    // `planes` holds one pointer for interleaved data and one per channel otherwise. Any failure gives an
    // empty block.
    std::vector<float> convert(const void *const *planes, int frameCount);
    std::vector<float> convert(QByteArrayView interleaved);

private:
    Resampler(const InputFormat &format, bool foldsChannels, SwrPtr swr);

    InputFormat m_inputFormat;
    bool m_foldsChannels = false;
    SwrPtr m_swr;
};

// Folds planar float channels to one: the average of a stereo pair; for three or more channels the sum of the
// first two, limited to -1…1. Nothing when there is no channel data.
std::optional<std::vector<float>> downmixToMono(const float *const *channels, int channelCount, int frameCount);

} // namespace qelo::audio
