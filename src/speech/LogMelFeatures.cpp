/*
 * Turns samples into a normalised log mel spectrogram. The constructor prepares what does not
 * depend on the audio: the FFT plan with its buffers, the window and the mel weights. compute then
 * takes one frame at a time through window, FFT, power and mel bands, and normalises each band
 * once all frames are known. Its frames share the plan's buffers, so two calls on one instance
 * must not overlap.
 */
#include "speech/LogMelFeatures.h"

#include "common/CanonicalFormat.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace qelo::speech {

namespace {

constexpr int fftSize = 512;
constexpr int spectrumBins = fftSize / 2 + 1;
constexpr double sampleRate = common::kCanonicalSampleRate;
constexpr float preemphasis = 0.97f;
constexpr float logGuard = 5.9604645e-8f; // 2^-24
// Keeps the division finite for a band that does not vary; its values then become 0.
constexpr float deviationGuard = 1e-5f;

// The slaney mel scale: linear below 1 kHz, logarithmic above.
double hertzToMel(double hertz)
{
    constexpr double linearStep = 200.0 / 3;
    constexpr double logStart = 1000.0 / linearStep;
    const double logStep = std::log(6.4) / 27.0;
    // Both branches meet at 1000 Hz, which is 15 mel. Above it, 27 steps cover a factor of 6.4, so
    // 6400 Hz is 42 mel. melToHertz inverts this and must use the same constants.
    return hertz < 1000 ? hertz / linearStep : logStart + std::log(hertz / 1000) / logStep;
}

double melToHertz(double mel)
{
    constexpr double linearStep = 200.0 / 3;
    constexpr double logStart = 1000.0 / linearStep;
    const double logStep = std::log(6.4) / 27.0;
    return mel < logStart ? mel * linearStep : 1000 * std::exp(logStep * (mel - logStart));
}

} // namespace

struct LogMelFeatures::Plan
{
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;
};

LogMelFeatures::LogMelFeatures(int binCount)
    : m_binCount(binCount)
    , m_plan(new Plan)
    , m_window(frameLength)
{
    // FFTW's planner is not thread-safe by default, and instances may be created on different
    // threads. This makes it lock, and is needed once per process.
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
    m_plan->input = fftwf_alloc_real(fftSize);
    m_plan->output = fftwf_alloc_complex(spectrumBins);
    // The plan is tied to these two buffers, so compute has to write its frames into them.
    // FFTW_ESTIMATE chooses a plan without timing trial transforms.
    m_plan->plan = fftwf_plan_dft_r2c_1d(fftSize, m_plan->input, m_plan->output, FFTW_ESTIMATE);
    for (int i = 0; i < frameLength; ++i)
        m_window[i] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (frameLength - 1)));

    const double melLow = hertzToMel(0);
    const double melHigh = hertzToMel(sampleRate / 2);
    // Points evenly spaced in mel. A band rises from edge n to n + 1 and falls to n + 2, so
    // binCount bands need two extra points and neighbours overlap.
    std::vector<double> edges(binCount + 2);
    for (int i = 0; i < binCount + 2; ++i)
        edges[i] = melToHertz(melLow + (melHigh - melLow) * i / (binCount + 1));
    for (int band = 0; band < binCount; ++band) {
        std::vector<float> weights(spectrumBins);
        // A triangle of height 1 has half its width as area; this factor brings that to 1, so wide
        // high bands do not outweigh narrow low ones.
        const double area = 2.0 / (edges[band + 2] - edges[band]);
        for (int bin = 0; bin < spectrumBins; ++bin) {
            const double hertz = bin * sampleRate / fftSize;
            const double rising = (hertz - edges[band]) / (edges[band + 1] - edges[band]);
            const double falling = (edges[band + 2] - hertz) / (edges[band + 2] - edges[band + 1]);
            // Outside the triangle one of the slopes is negative, so the smaller one is cut off at
            // 0.
            weights[bin] = float(std::max(0.0, std::min(rising, falling)) * area);
        }
        m_bands.push_back(std::move(weights));
    }
}

LogMelFeatures::~LogMelFeatures()
{
    fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->input);
    fftwf_free(m_plan->output);
    delete m_plan;
}

std::vector<float> LogMelFeatures::compute(std::span<const float> samples)
{
    const int frames = frameCount(samples.size());
    std::vector<float> emphasised(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        emphasised[i] = samples[i] - (i > 0 ? preemphasis * samples[i - 1] : 0.0f);

    std::vector<float> features(size_t(m_binCount) * frames);
    std::vector<float> power(spectrumBins);
    // Works out to 256 - 56 = 200, half a window. Frame 0 therefore covers samples -200 to 199 and
    // frame 1 covers -40 to 359, with the centre sample at index 256 of the FFT input.
    const int64_t centreOffset = fftSize / 2 - (fftSize - frameLength) / 2;
    for (int frame = 0; frame < frames; ++frame) {
        // Samples outside the recording are skipped below, so without clearing, values of the
        // previous frame would remain.
        std::fill_n(m_plan->input, fftSize, 0.0f);
        const int64_t first = int64_t(frame) * frameShift - centreOffset;
        for (int i = 0; i < frameLength; ++i) {
            const int64_t at = first + i;
            if (at >= 0 && at < int64_t(emphasised.size()))
                m_plan->input[(fftSize - frameLength) / 2 + i] = emphasised[size_t(at)] * m_window[i];
        }
        fftwf_execute(m_plan->plan);
        for (int bin = 0; bin < spectrumBins; ++bin)
            power[bin] = m_plan->output[bin][0] * m_plan->output[bin][0] + m_plan->output[bin][1] * m_plan->output[bin][1];
        for (int band = 0; band < m_binCount; ++band) {
            float energy = 0;
            for (int bin = 0; bin < spectrumBins; ++bin)
                energy += m_bands[band][bin] * power[bin];
            features[size_t(band) * frames + frame] = std::log(energy + logGuard);
        }
    }

    for (int band = 0; band < m_binCount; ++band) {
        float *row = features.data() + size_t(band) * frames;
        double sum = 0;
        for (int i = 0; i < frames; ++i)
            sum += row[i];
        // There is at least one frame, even for empty input, because frameCount adds 1.
        const double mean = sum / frames;
        double squares = 0;
        for (int i = 0; i < frames; ++i)
            squares += (row[i] - mean) * (row[i] - mean);
        // Divides by frames - 1, so a single frame is given deviation 0 and its row becomes 0.
        const double deviation = frames > 1 ? std::sqrt(squares / (frames - 1)) : 0;
        for (int i = 0; i < frames; ++i)
            row[i] = float((row[i] - mean) / (deviation + deviationGuard));
    }
    return features;
}

} // namespace qelo::speech
