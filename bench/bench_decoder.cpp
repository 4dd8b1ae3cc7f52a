// Decoding a long recording to canonical samples, side by side with the ffmpeg command line on the same file.
// Targets: no slower than `ffmpeg -ac 1 -ar 16000 -f f32le`, and a memory peak of at most 1.3 times the
// decoded sample array.
#include "ProcessMemory.h"

#include "audio/AudioDecoder.h"

#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kSeconds = 3600;

// Filled by the two benchmarks and read by main after they ran; a side that was filtered out
// leaves its zeros.
struct Results
{
    double oursSeconds = 0;
    double ffmpegSeconds = 0;
    double peakBytes = 0;
    double outputBytes = 0;
} g_results;

QString g_fixture;

// One hour of 44.1 kHz stereo AAC, made once and kept beside the benchmark program.
QString fixture()
{
    const auto folder = std::filesystem::canonical("/proc/self/exe").parent_path() / "bench-data";
    std::filesystem::create_directories(folder);
    const auto file = folder / "hour-44k-stereo.m4a";
    if (std::filesystem::exists(file))
        return QString::fromStdString(file.string());
    // ffmpeg writes under another name and the file is renamed only on success, so an interrupted
    // run cannot leave a half-made fixture that the check above would accept. A leftover partial
    // file is overwritten through -y.
    const auto partial = folder / "hour-44k-stereo.partial.m4a";
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("anoisesrc=color=pink:sample_rate=44100:amplitude=0.2:duration=%1").arg(kSeconds),
                            "-ac", "2", "-c:a", "aac", "-b:a", "128k", "-f", "mp4", QString::fromStdString(partial.string())});
    // -1 waits without limit; the default of 30 seconds could be too short for encoding an hour.
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "could not make the fixture: %s\n", ffmpeg.readAllStandardError().constData());
        return {};
    }
    std::filesystem::rename(partial, file);
    return QString::fromStdString(file.string());
}

using bench::resetPeakMemory;
using bench::secondsSince;
using bench::statusKilobytes;

void decodeWithAudioDecoder(benchmark::State &state)
{
    for (auto _ : state) {
        // The peak is reset before the resident size is noted, so that earlier peaks, such as
        // those of startup, do not count as the decoder's.
        resetPeakMemory();
        const long before = statusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const auto samples = qelo::audio::AudioDecoder::decode(g_fixture);
        // Taken right after decoding, so that reading the memory figures is not timed.
        g_results.oursSeconds = secondsSince(start);
        if (!samples) {
            state.SkipWithError(samples.error().message().toStdString());
            return;
        }
        // Growth over the size before decoding, from kilobytes to bytes. The samples are still
        // held here, so the peak includes the output array itself: an hour is 3600 * 16000 floats,
        // 230.4 MB, which leaves about 69 MB for everything else within 1.3 times.
        g_results.peakBytes = double(statusKilobytes("VmHWM:") - before) * 1024;
        g_results.outputBytes = double(samples->size() * sizeof(float));
        state.SetIterationTime(g_results.oursSeconds);
        state.counters["samples"] = double(samples->size());
    }
}

void decodeWithFfmpegCommand(benchmark::State &state)
{
    for (auto _ : state) {
        QProcess ffmpeg;
        // Sends the samples straight to the null device; through a pipe, QProcess would collect
        // them in this process and the time would include that.
        ffmpeg.setStandardOutputFile(QProcess::nullDevice());
        const auto start = std::chrono::steady_clock::now();
        ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", g_fixture, "-ac", "1", "-ar", "16000",
                                "-f", "f32le", "-"});
        // The time includes starting the ffmpeg process, as it would for anyone using the command
        // line.
        ffmpeg.waitForFinished(-1);
        g_results.ffmpegSeconds = secondsSince(start);
        if (ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(g_results.ffmpegSeconds);
    }
}

} // namespace

BENCHMARK(decodeWithAudioDecoder)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(decodeWithFfmpegCommand)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    // Made before the benchmarks run, so encoding the fixture is in neither side's time.
    g_fixture = fixture();
    if (g_fixture.isEmpty())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A filtered run measures one side only; each figure is printed and judged only when its parts ran.
    bool met = true;
    std::printf("one hour of 44.1 kHz stereo AAC to 16 kHz mono float\n");
    if (g_results.oursSeconds > 0)
        std::printf("  AudioDecoder      %7.2f s\n", g_results.oursSeconds);
    if (g_results.ffmpegSeconds > 0)
        std::printf("  ffmpeg command    %7.2f s\n", g_results.ffmpegSeconds);
    if (g_results.oursSeconds > 0 && g_results.ffmpegSeconds > 0) {
        // 9 s against ffmpeg's 10 s gives 0.90 and passes; 11 s gives 1.10 and fails the run.
        const double ratio = g_results.oursSeconds / g_results.ffmpegSeconds;
        std::printf("  time ratio        %7.2f (target: at most 1)\n", ratio);
        met = met && ratio <= 1.0;
    }
    if (g_results.outputBytes > 0) {
        const double memory = g_results.peakBytes / g_results.outputBytes;
        std::printf("  peak memory       %7.1f MB = %.2f x the %.1f MB sample array (target: at most 1.3)\n",
                    g_results.peakBytes / 1e6, memory, g_results.outputBytes / 1e6);
        met = met && memory <= 1.3;
    }
    // Only a missed target gives 1 here; a run whose filter left nothing to judge gives 0.
    return met ? 0 : 1;
}
