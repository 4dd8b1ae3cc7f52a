/*
 * Turns the segmentation network's overlapping window outputs into speaker segments on one
 * timeline. decodePowerset() reads a window's activity, and soloSamples() collects the audio where
 * one local speaker talks alone. Local speaker numbers have a meaning only inside their window, so
 * exclusiveFrameLabels() needs a cluster for each of them to combine the windows into one label
 * per global frame. segmentsFromFrameLabels() then makes the segments. No state is kept between
 * calls.
 */
#include "speech/SpeakerActivity.h"

#include <algorithm>
#include <cmath>

namespace qelo::speech::SpeakerActivity {

namespace {

constexpr double shortestSegment = 0.3;
constexpr double longestJoinedGap = 0.5;

// The powerset classes: none, {0}, {1}, {2}, {0,1}, {0,2}, {1,2}.
constexpr std::array<std::array<bool, localSpeakers>, powersetClasses> classSpeakers = {{
    {false, false, false},
    {true, false, false},
    {false, true, false},
    {false, false, true},
    {true, true, false},
    {true, false, true},
    {false, true, true},
}};

// The frame must match exactly: silence, another speaker or an overlap all give false.
bool isSolo(const std::array<bool, localSpeakers> &frame, int speaker)
{
    for (int other = 0; other < localSpeakers; ++other)
        if (frame[other] != (other == speaker))
            return false;
    return true;
}

std::vector<DiarizedSegment> joinCloseSegments(std::vector<DiarizedSegment> segments)
{
    std::vector<DiarizedSegment> joined;
    for (DiarizedSegment &segment : segments) {
        // Compares list neighbours only, so another speaker's segment in between keeps two
        // segments apart. For one speaker, 1.0–2.0 and 2.4–3.0 become 1.0–3.0.
        if (!joined.empty() && joined.back().speakers == segment.speakers
            && segment.start - joined.back().end < longestJoinedGap)
            joined.back().end = segment.end;
        else
            joined.push_back(std::move(segment));
    }
    return joined;
}

} // namespace

int windowCount(size_t sampleCount)
{
    if (sampleCount == 0)
        return 0;
    if (sampleCount <= size_t(windowSamples))
        return 1;
    // Rounds up, so the last window may reach past the samples: 160000 samples need one window,
    // 160001 already need two.
    return 1 + int((sampleCount - windowSamples + windowShift - 1) / windowShift);
}

qint64 windowStart(int window)
{
    return qint64(window) * windowShift;
}

int windowFrameOffset(int window)
{
    // Rounded from the exact start each time, because windows are not a whole number of frames
    // apart: windows 1 and 2 lie at frames 59 and 119. Adding a fixed step would drift.
    return int(std::lround(double(windowStart(window)) / frameStep));
}

int frameCount(size_t sampleCount)
{
    // Counts frames whose whole receptive field fits: 991 samples give one, 1261 give two. The
    // check also keeps the unsigned subtraction from wrapping.
    return sampleCount < size_t(receptiveField) ? 0 : int((sampleCount - receptiveField) / frameStep) + 1;
}

double frameTime(int frame)
{
    return double(frame) * frameStep / sampleRate + double(receptiveField) / (2.0 * sampleRate);
}

WindowActivity decodePowerset(std::span<const float> logProbabilities)
{
    WindowActivity activity{};
    for (int frame = 0; frame < framesPerWindow; ++frame) {
        const auto row = logProbabilities.subspan(size_t(frame) * powersetClasses, powersetClasses);
        // Equal scores go to the class listed first.
        const auto best = std::ranges::max_element(row) - row.begin();
        activity[frame] = classSpeakers[best];
    }
    return activity;
}

int soloFrameCount(const WindowActivity &activity, int speaker)
{
    return int(std::ranges::count_if(activity, [speaker](const auto &frame) { return isSolo(frame, speaker); }));
}

std::vector<float> soloSamples(std::span<const float> samples, int window, const WindowActivity &activity,
                               int speaker)
{
    // Each frame contributes the frameStep samples at the centre of its receptive field.
    constexpr int centreOffset = (receptiveField - frameStep) / 2;
    std::vector<float> chosen;
    for (int frame = 0; frame < framesPerWindow; ++frame) {
        if (!isSolo(activity[frame], speaker))
            continue;
        // With a centre offset of 360, frames 0 and 1 of the first window take samples 360–629 and
        // 630–899, so neighbouring frames join without a gap or a repeat.
        const qint64 begin = windowStart(window) + qint64(frame) * frameStep + centreOffset;
        const qint64 end = std::min<qint64>(begin + frameStep, qint64(samples.size()));
        if (begin < end)
            chosen.insert(chosen.end(), samples.begin() + begin, samples.begin() + end);
    }
    return chosen;
}

std::vector<int> exclusiveFrameLabels(std::span<const WindowActivity> windows,
                                      std::span<const WindowClusters> clusters, int totalFrames)
{
    std::vector<int> labels(std::max(totalFrames, 0), -1);
    const int windowTotal = int(windows.size());
    int firstWindow = 0;
    std::vector<std::pair<int, int>> votes; // cluster, number of covering windows hearing it
    for (int frame = 0; frame < totalFrames; ++frame) {
        // Offsets grow with the window number, so a window that has ended is finished for all
        // later frames and the start only moves forward.
        while (firstWindow < windowTotal && windowFrameOffset(firstWindow) + framesPerWindow <= frame)
            ++firstWindow;
        int covering = 0;
        int activeSum = 0;
        votes.clear();
        for (int window = firstWindow; window < windowTotal && windowFrameOffset(window) <= frame; ++window) {
            const auto &local = windows[window][frame - windowFrameOffset(window)];
            ++covering;
            for (int speaker = 0; speaker < localSpeakers; ++speaker) {
                if (!local[speaker])
                    continue;
                // Counted before the cluster check: a speaker without a cluster casts no vote but
                // still counts towards whether anyone is speaking.
                ++activeSum;
                const int cluster = clusters[window][speaker];
                if (cluster < 0)
                    continue;
                auto vote = std::ranges::find(votes, cluster, &std::pair<int, int>::first);
                if (vote == votes.end())
                    votes.emplace_back(cluster, 1);
                else
                    ++vote->second;
            }
        }
        // With ten covering windows, five active speakers average 0.5 and round to one, while four
        // round to zero and leave the frame at -1.
        if (covering == 0 || votes.empty() || std::lround(double(activeSum) / covering) < 1)
            continue;
        const auto best = std::ranges::max_element(votes, [](const auto &a, const auto &b) {
            return a.second != b.second ? a.second < b.second : a.first > b.first;
        });
        labels[frame] = best->first;
    }
    return labels;
}

std::vector<DiarizedSegment> segmentsFromFrameLabels(std::span<const int> labels)
{
    std::vector<DiarizedSegment> segments;
    const int frames = int(labels.size());
    for (int first = 0; first < frames;) {
        int last = first;
        while (last + 1 < frames && labels[last + 1] == labels[first])
            ++last;
        // A run ends at the time of the frame after it, so adjacent runs touch and a single frame
        // still has a length.
        if (labels[first] >= 0)
            segments.push_back({float(frameTime(first)), float(frameTime(last + 1)), {labels[first]}});
        first = last + 1;
    }
    // Joining first saves short pieces that are long enough together. Dropping can then bring one
    // speaker's segments next to each other, hence the second join: A 0–1, B 1–1.2, A 1.2–2 ends
    // as A 0–2.
    segments = joinCloseSegments(std::move(segments));
    std::erase_if(segments, [](const DiarizedSegment &s) { return s.end - s.start <= shortestSegment; });
    return joinCloseSegments(std::move(segments));
}

} // namespace qelo::speech::SpeakerActivity
