#pragma once

#include <span>
#include <vector>

namespace qelo::speech {

// Kaldi-style log mel filter-bank features of 16 kHz samples, as speaker-embedding networks take them:
// 25 ms frames every 10 ms (only whole frames), DC offset removed, pre-emphasis 0.97, Povey window, 512-point
// power spectrum, 80 triangular mel bands from 20 to 7600 Hz, natural logarithm, no dither. Each band's mean
// over the utterance is subtracted. Not thread-safe: give each thread its own instance.
class Fbank
{
public:
    static constexpr int binCount = 80;
    static constexpr int frameLength = 400;
    static constexpr int frameShift = 160;

    Fbank();
    ~Fbank();
    Fbank(const Fbank &) = delete;
    Fbank &operator=(const Fbank &) = delete;

    static int frameCount(size_t sampleCount);

    // frameCount(samples.size()) × binCount values, frame by frame.
    std::vector<float> compute(std::span<const float> samples);

private:
    struct Plan;
    Plan *m_plan;
    std::vector<float> m_window;
    // Per mel band: the first FFT bin it covers and its weights from there on.
    std::vector<int> m_bandFirstBin;
    std::vector<std::vector<float>> m_bandWeights;
};

} // namespace qelo::speech
