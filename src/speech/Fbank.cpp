/*
 * Turns samples into one row of log mel energies per frame. The constructor prepares everything
 * that does not depend on the audio: the FFT plan, the window and the triangular band weights.
 * `compute` then takes each frame through them and at the end centres each band over the frames.
 * The plan's two buffers are scratch space that each call overwrites, so calls on one instance
 * must not overlap.
 */
#include "speech/Fbank.h"

#include "common/CanonicalFormat.h"

#include <fftw3.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>

namespace qelo::speech {

namespace {

constexpr int fftSize = 512;
// Bins 0 to 255 of the 257 that the transform yields; the one left out, at 8000 Hz, lies above the
// highest band edge.
constexpr int spectrumBins = fftSize / 2;
constexpr double sampleRate = common::kCanonicalSampleRate;
constexpr double lowFrequency = 20;
constexpr double highFrequency = 7600;
constexpr float preemphasis = 0.97f;

// FFTW's planner is global and not thread-safe by default; other parts of the program plan transforms too, so
// it is made safe for every caller rather than guarded by a lock of our own.
void makePlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

double melScale(double frequency)
{
    return 1127.0 * std::log(1.0 + frequency / 700.0);
}

} // namespace

struct Fbank::Plan
{
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;
};

Fbank::Fbank()
    : m_plan(new Plan)
    , m_window(frameLength)
{
    // Has to precede the planning below, since instances may be built on several threads at once.
    makePlannerThreadSafe();
    m_plan->input = fftwf_alloc_real(fftSize);
    m_plan->output = fftwf_alloc_complex(fftSize / 2 + 1);
    m_plan->plan = fftwf_plan_dft_r2c_1d(fftSize, m_plan->input, m_plan->output, FFTW_ESTIMATE);
    for (int i = 0; i < frameLength; ++i)
        m_window[i] = float(std::pow(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (frameLength - 1)), 0.85));

    const double melLow = melScale(lowFrequency);
    // The 80 bands share 82 evenly spaced mel points, hence 81 steps: one band's centre is the
    // next band's left edge.
    const double melDelta = (melScale(highFrequency) - melLow) / (binCount + 1);
    for (int band = 0; band < binCount; ++band) {
        const double left = melLow + band * melDelta;
        const double center = left + melDelta;
        const double right = center + melDelta;
        int first = -1;
        std::vector<float> weights;
        // Bins lie 31.25 Hz apart. Band 0 spans about 31.7 to 99.8 mel, so it takes bins 1 (49.2
        // mel) and 2 (96.4 mel), with weights of about 0.51 and 0.10.
        for (int bin = 0; bin < spectrumBins; ++bin) {
            const double mel = melScale(bin * sampleRate / fftSize);
            if (mel <= left || mel >= right) {
                if (first >= 0)
                    break;
                continue;
            }
            if (first < 0)
                first = bin;
            weights.push_back(float(mel <= center ? (mel - left) / (center - left) : (right - mel) / (right - center)));
        }
        // A band that held no bin would keep empty weights and start at 0, and its energy would
        // stay 0.
        m_bandFirstBin.push_back(std::max(first, 0));
        m_bandWeights.push_back(std::move(weights));
    }
}

Fbank::~Fbank()
{
    fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->input);
    fftwf_free(m_plan->output);
    delete m_plan;
}

int Fbank::frameCount(size_t sampleCount)
{
    // The comparison comes first because the unsigned subtraction would wrap. 399 samples give 0
    // frames, 400 give 1 and 560 give 2.
    return sampleCount < size_t(frameLength) ? 0 : int(1 + (sampleCount - frameLength) / frameShift);
}

std::vector<float> Fbank::compute(std::span<const float> samples)
{
    const int frames = frameCount(samples.size());
    std::vector<float> features(size_t(frames) * binCount);
    std::vector<float> power(spectrumBins);
    float *input = m_plan->input;
    for (int frame = 0; frame < frames; ++frame) {
        const float *source = samples.data() + size_t(frame) * frameShift;
        double mean = 0;
        for (int i = 0; i < frameLength; ++i)
            mean += source[i];
        mean /= frameLength;
        for (int i = 0; i < frameLength; ++i)
            input[i] = float(source[i] - mean);
        // Runs backwards so that `input[i - 1]` still holds its unfiltered value.
        for (int i = frameLength - 1; i > 0; --i)
            input[i] -= preemphasis * input[i - 1];
        // The first sample has no predecessor and serves as its own, which leaves 3% of it.
        input[0] -= preemphasis * input[0];
        for (int i = 0; i < frameLength; ++i)
            input[i] *= m_window[i];
        // The transform reads all 512 inputs, so the 112 after the frame must be zero.
        std::fill(input + frameLength, input + fftSize, 0.0f);

        fftwf_execute(m_plan->plan);
        for (int bin = 0; bin < spectrumBins; ++bin) {
            const float re = m_plan->output[bin][0];
            const float im = m_plan->output[bin][1];
            power[bin] = re * re + im * im;
        }
        float *row = features.data() + size_t(frame) * binCount;
        for (int band = 0; band < binCount; ++band) {
            const std::vector<float> &weights = m_bandWeights[band];
            const int first = m_bandFirstBin[band];
            float energy = 0;
            for (size_t i = 0; i < weights.size(); ++i)
                energy += weights[i] * power[first + i];
            // The floor keeps the logarithm finite: an energy of 0 gives about -15.9.
            row[band] = std::log(std::max(energy, std::numeric_limits<float>::epsilon()));
        }
    }

    // Without frames there is no mean to take, and the division below would be by zero.
    for (int band = 0; band < binCount && frames > 0; ++band) {
        double sum = 0;
        for (int frame = 0; frame < frames; ++frame)
            sum += features[size_t(frame) * binCount + band];
        const float mean = float(sum / frames);
        for (int frame = 0; frame < frames; ++frame)
            features[size_t(frame) * binCount + band] -= mean;
    }
    return features;
}

} // namespace qelo::speech
