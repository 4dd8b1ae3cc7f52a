#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"

#include "Contention.h"
#include "ProcessTimes.h"
#include "WaveFile.h"
#include "RandomWhisperModel.h"
#include "common/OpenMpWaits.h"
#include "common/SchedulerSlices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>

using namespace qelo::speech;

namespace {

constexpr int sampleRate = 16000;

// One minute, three rounds; QELO_BENCH_SECONDS and QELO_BENCH_ROUNDS shorten a run on a busy machine.
int seconds()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_SECONDS");
    return configured > 0 ? configured : 60;
}

int rounds()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_ROUNDS");
    return configured > 0 ? configured : 3;
}

// One minute of espeak-ng speech and a random-weight model of Whisper base dimensions (tiny ones with
// QELO_BENCH_MODEL=tiny), written once, so that our engine and whisper-cli decode the very same file with the very
// same weights. Speech that fits one window (QELO_BENCH_SECONDS up to 30) gets a model that ends its text after about
// four tokens a second of it, as a real model ends at the end of the words; a longer one's model repeats a word up
// to whisper.cpp's limit in every window before it ends (see writeRandomWhisperModel).
struct Material
{
    QTemporaryDir folder;
    QString model;
    QString wav;
    QList<float> samples;
    bool ready = false;
};


Material &material()
{
    static Material m = [] {
        Material made;
        made.model = made.folder.filePath(QStringLiteral("ggml-random-base.bin"));
        made.wav = made.folder.filePath(QStringLiteral("speech.wav"));
        const QList<float> sentence = spokenSamples(QStringLiteral(
            "The quarterly report is due next Friday. Please send me the figures before the meeting, "
            "and remember to book the small conference room for the afternoon."));
        const WhisperDimensions dimensions = qEnvironmentVariable("QELO_BENCH_MODEL") == u"tiny"
                                                 ? WhisperDimensions::tiny()
                                                 : WhisperDimensions::base();
        const std::optional<int> textTokens = seconds() <= 30 ? std::optional(1 + 4 * seconds()) : std::nullopt;
        if (sentence.isEmpty() || !writeRandomWhisperModel(made.model, dimensions, textTokens))
            return made;
        while (made.samples.size() < seconds() * sampleRate) {
            made.samples += sentence;
            made.samples += QList<float>(sampleRate / 2, 0.0f);
        }
        made.samples.resize(seconds() * sampleRate);
        made.ready = bench::writeWav(made.wav, made.samples);
        // Ours decodes what whisper-cli reads back from the 16-bit file.
        for (float &sample : made.samples)
            sample = float(qint16(std::clamp(sample, -1.0f, 1.0f) * 32767)) / 32768.0f;
        return made;
    }();
    return m;
}

// The threads the engine gives one recognition, given to whisper-cli too (-t); QELO_BENCH_THREADS sets another
// count on both sides, to measure where the engine's cap should be.
int threads()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_THREADS");
    return configured > 0 ? configured : qelo::common::ProcessorBudget::shared().threadsForOneRun();
}

// Our recognizer on whisper-cli's road: one stream over the whole recording, with the decoding options
// whisper-cli uses (the engine's, plus whisper.cpp's defaults where the engine differs) and no temperature
// fallback on either side, so each window is decoded exactly once and both sides decode the same tokens.
// Loading is timed too, as whisper-cli's run includes it.
DecodingOptions oneStreamOptions()
{
    TranscriptionOptions request;
    request.language = SpokenLanguage::english;
    DecodingOptions options = decodingOptionsFor(request, 30.0);
    options.suppressBlank = true;
    options.maxInitialTimestamp = 1.0f;
    options.temperatureIncrementOnFallback = 0.0f;
    return options;
}

struct Run
{
    double seconds = 0;
    double processorSeconds = 0;
    QStringList segments;
    bool ok = false;
};

Run runOurs(const Material &m)
{
    QElapsedTimer timer;
    timer.start();
    const double processorAtStart = bench::processorSeconds();
    auto recognizer = WhisperCppRecognizer::load(m.model, threads());
    if (!recognizer)
        return {};
    auto results = (*recognizer)->transcribe(m.samples, oneStreamOptions(), {}, [] { return false; });
    recognizer->reset();
    if (!results)
        return {};
    Run run{double(timer.nsecsElapsed()) / 1e9, bench::processorSeconds() - processorAtStart, {}, true};
    for (const RecognitionResult &result : std::as_const(*results)) {
        for (const RecognizedSegment &segment : result.segments)
            run.segments.append(segment.text.trimmed());
    }
    return run;
}

Run runCli(const Material &m)
{
    const QString output = m.folder.filePath(QStringLiteral("cli"));
    const QStringList arguments{QStringLiteral("-m"), m.model, QStringLiteral("-f"), m.wav, QStringLiteral("-l"),
                                QStringLiteral("en"), QStringLiteral("-t"), QString::number(threads()),
                                QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("5"),
                                QStringLiteral("-tp"), QStringLiteral("0"), QStringLiteral("-nf"),
                                QStringLiteral("-et"), QStringLiteral("2.4"), QStringLiteral("-lpt"), QStringLiteral("-1.0"),
                                QStringLiteral("-nth"), QStringLiteral("0.6"), QStringLiteral("-np"),
                                QStringLiteral("-otxt"), QStringLiteral("-of"), output};
    QProcess cli;
    // whisper-cli runs as a user starts it, with the scheduler's own slices and libgomp's own waiting.
    cli.setChildProcessModifier(qelo::common::useDefaultTimeSlices);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GOMP_SPINCOUNT"));
    cli.setProcessEnvironment(environment);
    cli.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    const double processorAtStart = bench::childrenProcessorSeconds();
    cli.start(QStringLiteral("whisper-cli"), arguments);
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0)
        return {};
    Run run{double(timer.nsecsElapsed()) / 1e9, bench::childrenProcessorSeconds() - processorAtStart, {}, true};
    QFile text(output + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        return {};
    for (const QString &line : QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts))
        run.segments.append(line.trimmed());
    return run;
}

// Text tokens of the decoded segments, counted with the model's own tokenizer.
int tokenCount(const Material &m, const QStringList &segments)
{
    auto recognizer = WhisperCppRecognizer::load(m.model, 1);
    if (!recognizer)
        return -1;
    int count = 0;
    for (const QString &segment : segments)
        count += int((*recognizer)->encode(u' ' + segment).size());
    return count;
}

// Quiet (the machine as it is) and contended (every usable core held by a busy process besides).
struct Totals
{
    int rounds = 0;
    double ours = 0;
    double cli = 0;
    double oursProcessor = 0;
    double cliProcessor = 0;
    double loadAtStart = -1;
    double loadAtEnd = -1;
    QStringList oursSegments;
    QStringList cliSegments;
} totals[2];

// The engine's own road as the program runs it, quiet and contended: seconds of one run each.
double engineSeconds[2] = {0, 0};

// Ours and whisper-cli take turns, so a machine that gets busier part-way slows both alike.
void interleaved(benchmark::State &state)
{
    Material &m = material();
    if (!m.ready) {
        state.SkipWithError("espeak-ng or the model writer failed");
        return;
    }
    Totals &t = totals[state.range(0)];
    bench::Contention contention;
    if (state.range(0))
        contention.start();
    t.loadAtStart = bench::machineLoad();
    for (auto _ : state) {
        const Run ours = runOurs(m);
        // QELO_BENCH_OURS_ONLY=1 leaves whisper-cli out, for sweeping our own thread counts quickly.
        const Run cli = qEnvironmentVariableIntValue("QELO_BENCH_OURS_ONLY") ? ours : runCli(m);
        if (!ours.ok || !cli.ok) {
            state.SkipWithError(ours.ok ? "whisper-cli failed" : "our recognizer failed");
            return;
        }
        t.ours += ours.seconds;
        t.cli += cli.seconds;
        t.oursProcessor += ours.processorSeconds;
        t.cliProcessor += cli.processorSeconds;
        t.oursSegments = ours.segments;
        t.cliSegments = cli.segments;
        state.SetIterationTime(ours.seconds);
    }
    t.rounds = int(state.iterations());
    t.loadAtEnd = bench::machineLoad();
}
BENCHMARK(interleaved)
    ->ArgName("contended")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(rounds())
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// What a user gets: the engine's own road, which cuts a minute into speech regions decoded side by side, with the
// decoding options, the thread counts and the cores the program uses: the processor budget chooses them for each
// piece, as it finds the machine.
void ourEngineAsUsed(benchmark::State &state)
{
    Material &m = material();
    if (!m.ready) {
        state.SkipWithError("espeak-ng or the model writer failed");
        return;
    }
    auto recognizer = WhisperCppRecognizer::load(m.model, 0);
    if (!recognizer) {
        state.SkipWithError(recognizer.error().toStdString());
        return;
    }
    TranscriptionOptions request;
    request.language = SpokenLanguage::english;
    const DecodingOptions options = decodingOptionsFor(request, seconds());
    bench::Contention contention;
    if (state.range(0))
        contention.start();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto results = (*recognizer)->transcribe(m.samples, options, {}, [] { return false; });
        benchmark::DoNotOptimize(segmentsFromResults(results.value_or(QList<RecognitionResult>{})));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        engineSeconds[state.range(0)] = double(timer.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(ourEngineAsUsed)->ArgName("contended")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Thread counts and placement against busy processes, for choosing the processor budget's rule. Asked for with
// QELO_BENCH_SWEEP, the busy processes per usable core to measure at ("0,1,2,4"); QELO_BENCH_SWEEP_THREADS gives
// the thread counts ("1,2,4,6"; 0 is the budget's own choice, placed as the program places it). Every count runs
// placed and not placed (OMP_PROC_BIND=false, which the placement leaves alone), in an order that turns each round,
// with the model already loaded: the recognition alone is timed. The busy processes are placed as
// bench::Contention::placement() says (QELO_BENCH_OTHER_SESSION). Each run is printed with the machine's load, the
// other programs' runnable tasks the budget saw as it began and the processors this process used (its processor
// time over the run's time). A run is given up after QELO_BENCH_SWEEP_LIMIT seconds (60) and counted as that long.
QList<int> listFromEnvironment(const char *name, const QList<int> &fallback)
{
    QList<int> values;
    for (const QString &part : qEnvironmentVariable(name).split(u',', Qt::SkipEmptyParts))
        values.append(part.trimmed().toInt());
    return values.isEmpty() ? fallback : values;
}

struct SweepRun
{
    double seconds = 0;
    int runnableElsewhere = 0;
    double load = 0;
    double processors = 0;
};

// By busy processes per core, then by (threads, placed).
std::map<int, std::map<std::pair<int, bool>, std::vector<SweepRun>>> sweepRuns;

void threadsAndPlacement(benchmark::State &state)
{
    Material &m = material();
    if (!m.ready) {
        state.SkipWithError("espeak-ng or the model writer failed");
        return;
    }
    const QList<int> levels = listFromEnvironment("QELO_BENCH_SWEEP", {0, 1, 2, 4});
    const QList<int> counts = listFromEnvironment("QELO_BENCH_SWEEP_THREADS", {1, 2, 4, 6});
    std::map<int, std::shared_ptr<WhisperRecognizer>> recognizers;
    for (const int count : counts) {
        auto recognizer = WhisperCppRecognizer::load(m.model, count);
        if (!recognizer) {
            state.SkipWithError(recognizer.error().toStdString());
            return;
        }
        recognizers[count] = *recognizer;
    }
    std::vector<std::pair<int, bool>> configurations;
    for (const int count : counts) {
        configurations.emplace_back(count, true);
        configurations.emplace_back(count, false);
    }
    const int cores = qelo::common::ProcessorLimits::read().usableCores();
    const int limit = qEnvironmentVariableIntValue("QELO_BENCH_SWEEP_LIMIT") > 0
                          ? qEnvironmentVariableIntValue("QELO_BENCH_SWEEP_LIMIT")
                          : 60;
    int round = 0;
    for (auto _ : state) {
        for (const int perCore : levels) {
            bench::Contention contention;
            contention.start(perCore * cores);
            for (size_t i = 0; i < configurations.size(); ++i) {
                const auto [count, placed] = configurations[(i + size_t(round)) % configurations.size()];
                if (placed)
                    qunsetenv("OMP_PROC_BIND");
                else
                    qputenv("OMP_PROC_BIND", "false");
                SweepRun run;
                run.runnableElsewhere = qelo::common::runnableElsewhere();
                const double processorAtStart = bench::processorSeconds();
                QElapsedTimer timer;
                timer.start();
                const auto results = recognizers[count]->transcribe(m.samples, oneStreamOptions(), {}, [&] {
                    return timer.elapsed() > limit * 1000;
                });
                const double elapsed = double(timer.nsecsElapsed()) / 1e9;
                run.processors = (bench::processorSeconds() - processorAtStart) / std::max(elapsed, 1e-3);
                run.seconds = std::min(elapsed, double(limit));
                run.load = bench::machineLoad();
                if (!results && run.seconds < limit) {
                    state.SkipWithError("our recognizer failed");
                    return;
                }
                sweepRuns[perCore][{count, placed}].push_back(run);
                std::fprintf(stderr,
                             "  %d busy a core, %d threads %s: %.2f s, %.2f processors (runnable elsewhere %d, load "
                             "%.1f)\n",
                             perCore, count, placed ? "placed" : "not placed", run.seconds, run.processors,
                             run.runnableElsewhere, run.load);
            }
        }
        ++round;
    }
    qunsetenv("OMP_PROC_BIND");
}

void printSweep()
{
    if (sweepRuns.empty())
        return;
    std::printf("threads and placement, %d s of speech, busy processes in %s, seconds of one recognition: median "
                "(min-max) [processors used, median; runnable elsewhere, median; load range]\n",
                seconds(), bench::Contention::name(bench::Contention::placement()));
    for (const auto &[perCore, byConfiguration] : sweepRuns) {
        std::printf("  %d busy processes a core:\n", perCore);
        for (const auto &[configuration, runs] : byConfiguration) {
            std::vector<double> times;
            std::vector<double> processors;
            std::vector<int> runnable;
            double lowLoad = 1e9;
            double highLoad = 0;
            for (const SweepRun &run : runs) {
                times.push_back(run.seconds);
                processors.push_back(run.processors);
                runnable.push_back(run.runnableElsewhere);
                lowLoad = std::min(lowLoad, run.load);
                highLoad = std::max(highLoad, run.load);
            }
            std::ranges::sort(times);
            std::ranges::sort(processors);
            std::ranges::sort(runnable);
            std::printf("    %d threads %-10s %6.2f s (%.2f-%.2f) [%.2f; %d; load %.1f-%.1f]\n", configuration.first,
                        configuration.second ? "placed" : "not placed", times[times.size() / 2], times.front(),
                        times.back(), processors[processors.size() / 2], runnable[runnable.size() / 2], lowLoad,
                        highLoad);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // GOMP_SPINCOUNT measures another spin count for our threads; whisper-cli keeps libgomp's default.
    qelo::common::settleOpenMpWaits();
    const bool shortSlices = qelo::common::askForShortTimeSlices();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsSet("QELO_BENCH_SWEEP")) {
        benchmark::RegisterBenchmark("threadsAndPlacement", threadsAndPlacement)
            ->Iterations(rounds())
            ->Unit(benchmark::kSecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSweep();
    const char *modes[] = {"quiet", "contended"};
    const double targets[] = {1.05, 1.0};
    for (int mode = 0; mode < 2; ++mode) {
        const Totals &t = totals[mode];
        if (t.rounds == 0)
            continue;
        const Material &m = material();
        std::printf("%s%s:\n", modes[mode],
                    mode ? qPrintable(QStringLiteral(" (%1 busy processes besides)").arg(bench::Contention::processes()))
                         : "");
        std::printf("  decoded text tokens: ours %d in %lld segments, whisper-cli %d in %lld segments (%s)\n",
                    tokenCount(m, t.oursSegments), qlonglong(t.oursSegments.size()), tokenCount(m, t.cliSegments),
                    qlonglong(t.cliSegments.size()), t.oursSegments == t.cliSegments ? "same text" : "TEXTS DIFFER");
        const double ratio = t.ours / t.cli;
        std::printf("  %d s of speech, %d threads, %d interleaved rounds: ours %.2f s, whisper-cli %.2f s each; ratio "
                    "%.3f (target at most %.2f: %s)\n",
                    seconds(), threads(), t.rounds, t.ours / t.rounds, t.cli / t.rounds, ratio, targets[mode],
                    ratio <= targets[mode] ? "met" : "MISSED");
        std::printf("  processor time (all threads, user and system): ours %.2f s, whisper-cli %.2f s each; ratio "
                    "%.3f\n",
                    t.oursProcessor / t.rounds, t.cliProcessor / t.rounds, t.oursProcessor / t.cliProcessor);
        std::printf("  machine load (one-minute average, %u processors): %.1f at the start, %.1f at the end; %s\n",
                    std::thread::hardware_concurrency(), t.loadAtStart, t.loadAtEnd, bench::timeSlicesNote(shortSlices));
    }
    if (totals[0].rounds > 0 && totals[1].rounds > 0) {
        const double slowdown = (totals[1].ours / totals[1].rounds) / (totals[0].ours / totals[0].rounds);
        std::printf("ours contended against ours quiet: %.2f times (target at most 3: %s)\n", slowdown,
                    slowdown <= 3 ? "met" : "MISSED");
    }
    if (engineSeconds[0] > 0)
        std::printf("the engine's own chunked road as the program runs it (model already loaded): quiet %.2f s\n",
                    engineSeconds[0]);
    if (engineSeconds[0] > 0 && engineSeconds[1] > 0)
        std::printf("  contended %.2f s, %.2f times quiet (target at most 3: %s)\n", engineSeconds[1],
                    engineSeconds[1] / engineSeconds[0], engineSeconds[1] <= 3 * engineSeconds[0] ? "met" : "MISSED");
    return 0;
}
