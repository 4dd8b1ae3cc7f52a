#pragma once

#include <span>
#include <vector>

namespace qelo::speech {

// Log mel spectrogram of 16 kHz samples as CTC speech models of the NeMo family take it: pre-emphasis 0.97,
// 25 ms Hann windows every 10 ms centred on the frame (zero padding at the edges), 512-point power spectrum,
// slaney-scale mel bands from 0 to 8000 Hz, log with a small guard, then each band normalised to zero mean and
// unit deviation over the utterance. Not thread-safe: give each thread its own instance.
class LogMelFeatures
{
public:
    static constexpr int frameLength = 400;
    static constexpr int frameShift = 160;

    explicit LogMelFeatures(int binCount = 80);
    ~LogMelFeatures();
    LogMelFeatures(const LogMelFeatures &) = delete;
    LogMelFeatures &operator=(const LogMelFeatures &) = delete;

    int binCount() const { return m_binCount; }
    static int frameCount(size_t sampleCount) { return int(sampleCount / frameShift) + 1; }

    // binCount × frameCount values, band by band (the layout the models take).
    std::vector<float> compute(std::span<const float> samples);

private:
    struct Plan;
    int m_binCount;
    Plan *m_plan;
    std::vector<float> m_window;
    std::vector<std::vector<float>> m_bands; // per band, a weight for every spectrum bin
};

} // namespace qelo::speech
