#pragma once

#include "common/CanonicalFormat.h"

#include <QtTypes>

#include <array>
#include <span>
#include <vector>

namespace qelo::speech {

// One stretch of the diarization result: seconds from the start of the samples and the engine's speaker ids
// heard in it (one id, several, or none for no match).
struct DiarizedSegment
{
    float start = 0;
    float end = 0;
    std::vector<qint64> speakers;

    friend bool operator==(const DiarizedSegment &, const DiarizedSegment &) = default;
};

// The segmentation network's frame grid: 10 s windows of 16 kHz samples every second, 589 frames per window,
// one frame every 270 samples with a receptive field of 991 samples, up to three speakers per window.
namespace SpeakerActivity {

inline constexpr int sampleRate = common::kCanonicalSampleRate;
inline constexpr int windowSamples = 10 * sampleRate;
inline constexpr int windowShift = sampleRate;
inline constexpr int framesPerWindow = 589;
inline constexpr int frameStep = 270;
inline constexpr int receptiveField = 991;
inline constexpr int localSpeakers = 3;
inline constexpr int powersetClasses = 7;

// Which of the three local speakers is active in each frame of one window, frame by frame.
using WindowActivity = std::array<std::array<bool, localSpeakers>, framesPerWindow>;
// The cluster of each local speaker of one window, or -1 when the speaker has none.
using WindowClusters = std::array<int, localSpeakers>;

int windowCount(size_t sampleCount);
qint64 windowStart(int window);
// The global frame at which a window's first frame lies.
int windowFrameOffset(int window);
int frameCount(size_t sampleCount);
// The time of a global frame's centre, in seconds.
double frameTime(int frame);

// Reads one window's powerset log-probabilities (framesPerWindow × powersetClasses values): per frame the
// likeliest class is no speaker, one of the three speakers, or one of their three pairs.
WindowActivity decodePowerset(std::span<const float> logProbabilities);

// The samples under the frames where `speaker` alone is active in `window`, in time order, clipped to the
// samples that exist.
std::vector<float> soloSamples(std::span<const float> samples, int window, const WindowActivity &activity,
                               int speaker);
int soloFrameCount(const WindowActivity &activity, int speaker);

// One cluster per global frame, or -1: where the windows covering a frame hear at least one speaker on
// average (rounded), the cluster whose speakers are active in most of those windows; ties go to the lower
// cluster number.
std::vector<int> exclusiveFrameLabels(std::span<const WindowActivity> windows,
                                      std::span<const WindowClusters> clusters, int totalFrames);

// Runs of equal labels become single-speaker segments; a speaker's segments closer than 0.5 s are joined and
// segments of 0.3 s or less dropped. The result is in time order and never overlaps.
std::vector<DiarizedSegment> segmentsFromFrameLabels(std::span<const int> labels);

} // namespace SpeakerActivity

} // namespace qelo::speech
