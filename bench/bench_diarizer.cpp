#include "speech/DiarizationEngine.h"

#include "ProcessTimes.h"

#include "common/ProcessorBudget.h"
#include "common/OpenMpWaits.h"
#include "common/SchedulerSlices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <set>

using namespace qelo::speech;

namespace {

constexpr int sampleRate = 16000;

// An hour by default; QELO_BENCH_SECONDS shortens a run on a busy machine.
int seconds()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_SECONDS");
    return configured > 0 ? configured : 3600;
}

// A conversation of two synthetic voices (a low and a high harmonic voice with syllable-rate loudness),
// taking turns of 2 to 8 seconds with short pauses between them.
size_t spokenTurns = 0;

std::vector<float> conversation(int seconds)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> turnLength(2, 8);
    std::uniform_real_distribution<double> pauseLength(0.2, 1.0);
    std::vector<float> samples;
    samples.reserve(size_t(seconds) * sampleRate);
    const size_t total = size_t(seconds) * sampleRate;
    for (int turn = 0; samples.size() < total; ++turn) {
        const double pitch = turn % 2 == 0 ? 110 : 215;
        const double brightness = turn % 2 == 0 ? 0.55 : 0.8;
        const size_t length = size_t(turnLength(random) * sampleRate);
        double phase = 0;
        for (size_t i = 0; i < length && samples.size() < total; ++i) {
            const double t = double(i) / sampleRate;
            phase += 2 * std::numbers::pi * pitch * (1 + 0.08 * std::sin(2 * std::numbers::pi * 0.7 * t)) / sampleRate;
            double value = 0;
            double weight = 1;
            for (int harmonic = 1; harmonic <= 12; ++harmonic, weight *= brightness)
                value += weight * std::sin(harmonic * phase);
            const double syllables = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
            samples.push_back(float(0.1 * syllables * value));
        }
        samples.insert(samples.end(), std::min(size_t(pauseLength(random) * sampleRate), total - samples.size()),
                       0.0f);
        spokenTurns = size_t(turn) + 1;
    }
    return samples;
}

// Random-weight networks with the published models' layer sizes, written once per run; `workers` absent gives
// the engine's own count.
std::shared_ptr<DiarizationEngine> fullSizeEngine(const QTemporaryDir &folder, std::optional<int> workers = {})
{
    if (!QFile::exists(folder.filePath("embedding.onnx"))) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start("python3", {QStringLiteral(QELO_DIARIZATION_MODEL_SCRIPT), folder.path(), "--full-size"});
        if (!writer.waitForFinished(300000) || writer.exitCode() != 0)
            return nullptr;
    }
    auto engine = DiarizationEngine::create(
        {folder.filePath("segmentation.onnx"), folder.filePath("embedding.onnx"), workers});
    return engine ? *engine : nullptr;
}

// The arithmetic of the full-size networks, counted from their layer sizes (multiply and add as two operations):
// a 10 s window through the segmentation network, and one 10 ms feature frame through the embedding network.
constexpr double segmentationFlopPerWindow = 2.650e9;
constexpr double embeddingFlopPerFrame = 6.496e6;

// What diarizing one second of `samples` asks of the networks: a window per second, and an embedding of each
// window's speech (100 frames a second), which is about the window's share of sound that is not silence.
double flopPerAudioSecond(const std::vector<float> &samples)
{
    const double sounding = double(std::ranges::count_if(samples, [](float s) { return s != 0.0f; })) / samples.size();
    return segmentationFlopPerWindow + embeddingFlopPerFrame * 1000 * sounding;
}

// Seconds of audio per second. One worker's rate is taken per second of its processor time, which other work on a
// busy machine does not dilute the way it dilutes the wall clock.
struct Rates
{
    double oneCore = 0;              // one worker, per processor second
    double allCores = 0;             // the engine's own workers, per wall-clock second
    double allCoresProcessor = 0;    // the same, per processor second of all its threads
    double flopPerSecond = 0;
} rates;

void diarizeOneHour(benchmark::State &state)
{
    QTemporaryDir folder;
    const std::shared_ptr<DiarizationEngine> engine = fullSizeEngine(folder);
    if (!engine) {
        state.SkipWithError("could not write or load the networks");
        return;
    }
    const std::vector<float> samples = conversation(seconds());
    rates.flopPerSecond = flopPerAudioSecond(samples);
    size_t turns = 0;
    size_t speakersFound = 0;
    size_t changes = 0;
    for (auto _ : state) {
        const std::optional<int> speakers = state.range(0) ? std::optional(2) : std::nullopt;
        QElapsedTimer timer;
        timer.start();
        const double processorAtStart = bench::processorSeconds();
        const auto result = engine->diarize(samples, {.numberOfSpeakers = speakers});
        rates.allCores = seconds() / (double(timer.nsecsElapsed()) / 1e9);
        rates.allCoresProcessor = seconds() / (bench::processorSeconds() - processorAtStart);
        if (!result) {
            state.SkipWithError(result.error().message.toStdString());
            return;
        }
        turns = result->size();
        std::set<qint64> labels;
        for (const DiarizedSegment &turn : *result)
            labels.insert(turn.speakers.begin(), turn.speakers.end());
        speakersFound = labels.size();
        changes = 0;
        for (size_t i = 1; i < result->size(); ++i)
            changes += (*result)[i].speakers != (*result)[i - 1].speakers;
    }
    // The conversation holds `spokenTurns` turns of two voices taking turns; networks that hear them find about
    // as many turns, two speakers, and a change of speaker from each turn to the next.
    state.counters["turns"] = double(turns);
    state.counters["speaker_changes"] = double(changes);
    state.counters["spoken_turns"] = double(spokenTurns);
    state.counters["speakers"] = double(speakersFound);
    state.counters["audio_s"] = seconds();
    state.counters["machine_load"] = bench::machineLoad();
}
// Target: under two minutes for the hour on this machine.
BENCHMARK(diarizeOneHour)
    ->ArgName("speakerCount")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The machine's own speed on these networks: one worker over a minute of the conversation.
void oneCore(benchmark::State &state)
{
    QTemporaryDir folder;
    const std::shared_ptr<DiarizationEngine> engine = fullSizeEngine(folder, 1);
    if (!engine) {
        state.SkipWithError("could not write or load the networks");
        return;
    }
    const std::vector<float> samples = conversation(60);
    for (auto _ : state) {
        const double processorAtStart = bench::processorSeconds();
        benchmark::DoNotOptimize(engine->diarize(samples, {}));
        rates.oneCore = 60 / (bench::processorSeconds() - processorAtStart);
    }
    state.counters["machine_load"] = bench::machineLoad();
}
BENCHMARK(oneCore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    qelo::common::settleOpenMpWaits();
    qelo::common::askForShortTimeSlices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (rates.allCores > 0 && rates.oneCore > 0) {
        const int cores = qelo::common::ProcessorLimits::read().usableCores();
        const double gflopPerSecond = rates.flopPerSecond / 1e9;
        const double coreGflops = rates.oneCore * gflopPerSecond;
        std::printf("the networks ask about %.1f GFLOP per second of audio\n", gflopPerSecond);
        std::printf("one worker: %.1f s of audio per processor second = %.0f GFLOPS a core; %d usable cores: %.0f "
                    "GFLOPS, a limit of %.0f s of audio per second\n",
                    rates.oneCore, coreGflops, cores, coreGflops * cores, rates.oneCore * cores);
        std::printf("diarization with the engine's workers: %.1f s of audio per second, %.0f %% of that limit "
                    "(target at least 70 on 8 cores: %s); %.1f s of audio per processor second (%.0f %% of one "
                    "worker's); machine load %.1f\n",
                    rates.allCores, 100 * rates.allCores / (rates.oneCore * cores),
                    rates.allCores >= 70 ? "met" : "MISSED", rates.allCoresProcessor,
                    100 * rates.allCoresProcessor / rates.oneCore, bench::machineLoad());
    }
    return 0;
}
