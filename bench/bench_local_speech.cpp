#include "speech/LocalSpeechTranscription.h"
#include "speech/ParakeetRecognizer.h"
#include "speech/Qwen3AsrRecognizer.h"

#include "Contention.h"
#include "ProcessTimes.h"
#include "common/OpenMpWaits.h"
#include "common/SchedulerSlices.h"

#include <mtmd.h>
#include <onnxruntime_cxx_api.h>

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <thread>

#include <sched.h>

using namespace qelo::speech;

// Our Qwen3-ASR road against llama.cpp's own multimodal command-line tool on the same random-weight model
// (the layer sizes of Qwen3-ASR 0.6B, a small vocabulary) and the same audio: load the model, transcribe once,
// with the same greedy decoding and the same number of answer tokens.
namespace {

constexpr int sampleRate = 16000;
constexpr double audioSeconds = 5;
constexpr int answerTokens = 16;
const QString modelName = QStringLiteral("Qwen3-ASR-tiny-Q8_0.gguf");
const QString projectorName = QStringLiteral("mmproj-Qwen3-ASR-tiny-Q8_0.gguf");

// One mode's sums: quiet (the machine as it is) or contended (every usable core held by a busy process besides).
struct Totals
{
    double oursSeconds = 0;
    double toolSeconds = 0;
    double oursProcessor = 0;
    double toolProcessor = 0;
    double loadAtStart = -1;
    double loadAtEnd = -1;
    int rounds = 0;
    int oursTokens = 0;
    int toolTokens = 0;
};

struct Fixture
{
    QTemporaryDir folder;
    std::vector<float> audio;
    bool ready = false;
    int contextSize = 0;
    Totals totals[2];
};

Fixture &fixture()
{
    static Fixture fixture;
    return fixture;
}

// The recognizer's own count, from the processor budget; QELO_BENCH_THREADS sets another count on both sides.
int threads()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_THREADS");
    return configured > 0 ? configured : Qwen3AsrRecognizer::defaultThreads();
}

// Three rounds; QELO_BENCH_ROUNDS changes that.
int rounds()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_ROUNDS");
    return configured > 0 ? configured : 3;
}

std::vector<float> speechLikeAudio()
{
    std::vector<float> samples(size_t(audioSeconds * sampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / sampleRate;
        const double syllables = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * 4 * t);
        samples[i] = float(0.2 * syllables * std::sin(2 * std::numbers::pi * 180 * t));
    }
    return samples;
}

bool writeWave(const QString &path, const std::vector<float> &samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(sampleRate) << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (float sample : samples)
        out << qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
    return out.status() == QDataStream::Ok;
}

bool prepare()
{
    Fixture &f = fixture();
    if (f.ready)
        return true;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start("python3", {QStringLiteral(QELO_LOCAL_SPEECH_MODEL_SCRIPT), "qwen3asr", f.folder.path(), "--full-size"});
    if (!writer.waitForFinished(600000) || writer.exitCode() != 0)
        return false;
    f.audio = speechLikeAudio();
    f.ready = writeWave(f.folder.filePath("audio.wav"), f.audio);
    // Ours hears what the tool reads back from the 16-bit file.
    for (float &sample : f.audio)
        sample = float(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767)) / 32768.0f;
    return f.ready;
}

// The tool is given our own chat prompt (the audio in a user turn after an empty system turn), the context
// size ours makes (the prompt, the answer and 8 spare positions), no warm-up run, and is told to decode exactly
// `answerTokens` tokens; ours decodes up to that many. Both token counts are printed.
const QString chatTemplate = QStringLiteral(
    "<|im_start|>system\n<|im_end|>\n{% for message in messages %}<|im_start|>{{ message.role }}\n"
    "{{ message.content }}<|im_end|>\n{% endfor %}<|im_start|>assistant\n");

struct Round
{
    double seconds = 0;
    double processorSeconds = 0;
    int promptTokens = 0;
    int answerTokens = 0;
    bool ok = false;
};

Round runOurs()
{
    Fixture &f = fixture();
    QElapsedTimer timer;
    timer.start();
    const double processorAtStart = bench::processorSeconds();
    auto recognizer = Qwen3AsrRecognizer::open(f.folder.path(), {}, threads());
    if (!recognizer)
        return {};
    DecodeParameters parameters =
        decodeParameters(ModelKind::qwen3Asr, audioSeconds, std::nullopt, {});
    parameters.maxTokens = answerTokens;
    auto output = (*recognizer)->decode(f.audio, parameters, {});
    recognizer->reset();
    if (!output)
        return {};
    return {double(timer.nsecsElapsed()) / 1e9, bench::processorSeconds() - processorAtStart, 0,
            output->decodedTokens, true};
}

// The count before `unit` on the tool's timing line that starts with `label`.
int countFromLog(const QString &log, const QString &label, const QString &unit)
{
    static const QRegularExpression anyCount(QStringLiteral("/\\s*(\\d+)\\s+(\\w+)"));
    for (const QString &line : log.split(u'\n')) {
        if (!line.contains(label))
            continue;
        const QRegularExpressionMatch match = anyCount.match(line);
        if (match.hasMatch() && match.captured(2) == unit)
            return match.captured(1).toInt();
    }
    return 0;
}

Round runTool(int contextSize)
{
    Fixture &f = fixture();
    const QStringList arguments = {
        "-m", f.folder.filePath(modelName), "--mmproj", f.folder.filePath(projectorName),
        "--audio", f.folder.filePath("audio.wav"), "-p", QString::fromUtf8(mtmd_default_marker()),
        "--jinja", "--chat-template", chatTemplate, "-n", QString::number(answerTokens), "--ignore-eos",
        "-c", QString::number(contextSize), "--no-warmup", "--temp", "0", "--repeat-penalty", "1.05",
        "--repeat-last-n", "32", "-t", QString::number(threads()), "-v"};
    QElapsedTimer timer;
    timer.start();
    const double processorAtStart = bench::childrenProcessorSeconds();
    QProcess tool;
    // llama-mtmd-cli runs as a user starts it, with the scheduler's own slices.
    tool.setChildProcessModifier(qelo::common::useDefaultTimeSlices);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start("llama-mtmd-cli", arguments);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(1800000) || tool.exitCode() != 0)
        return {};
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double processor = bench::childrenProcessorSeconds() - processorAtStart;
    const QString log = QString::fromUtf8(tool.readAllStandardError());
    // The first answer token comes out of the prompt's evaluation; each further one is an "eval" run.
    const int runs = countFromLog(log, QStringLiteral("llama_perf_context_print:        eval time"), "runs");
    return {seconds, processor, countFromLog(log, QStringLiteral("prompt eval time"), "tokens"), runs + 1, true};
}

// Ours and the tool take turns, so a machine that gets busier part-way slows both alike. A first, untimed
// round of the tool reads the prompt's length, from which ours sizes its context.
void interleaved(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("could not write the model");
        return;
    }
    Fixture &f = fixture();
    if (f.contextSize == 0) {
        const Round probe = runTool(4096);
        if (!probe.ok || probe.promptTokens == 0) {
            state.SkipWithError("llama-mtmd-cli failed");
            return;
        }
        f.contextSize = probe.promptTokens + answerTokens + 8;
    }
    Totals &t = f.totals[state.range(0)];
    bench::Contention contention;
    if (state.range(0))
        contention.start();
    t.loadAtStart = bench::machineLoad();
    for (auto _ : state) {
        const Round ours = runOurs();
        const Round tool = runTool(f.contextSize);
        if (!ours.ok || !tool.ok) {
            state.SkipWithError(ours.ok ? "llama-mtmd-cli failed" : "our recognizer failed");
            return;
        }
        t.oursSeconds += ours.seconds;
        t.toolSeconds += tool.seconds;
        t.oursProcessor += ours.processorSeconds;
        t.toolProcessor += tool.processorSeconds;
        t.oursTokens = ours.answerTokens;
        t.toolTokens = tool.answerTokens;
        state.SetIterationTime(ours.seconds);
    }
    t.rounds = int(state.iterations());
    t.loadAtEnd = bench::machineLoad();
}


// Parakeet's ONNX Runtime threads beside busy processes: whether keeping them on cores of their own, as the
// processor budget keeps ggml's, would help. A random-weight CTC model with twelve feed-forward layers of width 512
// hears 10 s of audio, quiet and beside one and two busy processes on every usable core, the three taking turns.
// Measured: the recognizer as the program opens it (its threads not placed), and sessions with the very same options
// on 6 and on 2 threads, placed (ONNX Runtime's thread affinities on cores the budget hands out, the calling thread
// kept on the first) and not placed.
namespace parakeet {

constexpr double audioSeconds = 10;
constexpr int busyLevels[] = {0, 1, 2};

struct Fixture
{
    QTemporaryDir folder;
    std::vector<float> audio;
    std::vector<float> features;
    int frames = 0;
    bool ready = false;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture made;
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start("python3", {QStringLiteral(QELO_LOCAL_SPEECH_MODEL_SCRIPT), "parakeet", made.folder.path(),
                                 "--full-size"});
        if (!writer.waitForFinished(600000) || writer.exitCode() != 0)
            return made;
        made.audio.resize(size_t(audioSeconds * sampleRate));
        for (size_t i = 0; i < made.audio.size(); ++i)
            made.audio[i] = float(0.2 * std::sin(2 * std::numbers::pi * 180 * double(i) / sampleRate));
        made.frames = int(audioSeconds * 100);
        made.features.assign(size_t(80 * made.frames), 0.1f);
        made.ready = true;
        return made;
    }();
    return f;
}

// A session with the recognizer's own options on `threads` threads, placed on `cpus` when some are given (the
// first for the calling thread, which ONNX Runtime leaves alone).
std::unique_ptr<Ort::Session> openSession(int threads, const QList<int> &cpus)
{
    static Ort::Env environment(ORT_LOGGING_LEVEL_ERROR, "bench");
    Ort::SessionOptions options;
    options.SetIntraOpNumThreads(threads);
    options.SetInterOpNumThreads(1);
    options.AddConfigEntry("session.intra_op.allow_spinning", "0");
    options.AddConfigEntry("session.inter_op.allow_spinning", "0");
    options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
    if (!cpus.isEmpty()) {
        // ONNX Runtime counts processors from 1.
        QStringList affinities;
        for (const int cpu : cpus.mid(1))
            affinities.append(QString::number(cpu + 1));
        options.AddConfigEntry("session.intra_op_thread_affinities", affinities.join(u';').toUtf8().constData());
    }
    return std::make_unique<Ort::Session>(environment, QFile::encodeName(fixture().folder.filePath("model.onnx")).constData(),
                                          options);
}

double runSession(Ort::Session &session, const QList<int> &cpus)
{
    Fixture &f = fixture();
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    if (!cpus.isEmpty()) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpus.first(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    QElapsedTimer timer;
    timer.start();
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<int64_t, 3> featureShape = {1, 80, f.frames};
    std::array<int64_t, 1> length = {f.frames};
    const std::array<int64_t, 1> lengthShape = {1};
    std::array<Ort::Value, 2> inputs = {
        Ort::Value::CreateTensor<float>(memory, f.features.data(), f.features.size(), featureShape.data(), 3),
        Ort::Value::CreateTensor<int64_t>(memory, length.data(), 1, lengthShape.data(), 1)};
    const std::array<const char *, 2> inputNames = {"audio_signal", "length"};
    const char *outputName = "logprobs";
    session.Run(Ort::RunOptions{}, inputNames.data(), inputs.data(), 2, &outputName, 1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    sched_setaffinity(0, sizeof before, &before);
    return seconds;
}

// By busy processes a core, then by variant.
std::map<int, std::map<QString, std::vector<double>>> runs;
double loads[std::size(busyLevels)][2] = {{1e9, 0}, {1e9, 0}, {1e9, 0}};

void underLoad(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("could not write the model");
        return;
    }
    auto recognizer = ParakeetRecognizer::open(f.folder.path());
    if (!recognizer) {
        state.SkipWithError(recognizer.error().toStdString());
        return;
    }
    qelo::common::ProcessorBudget &budget = qelo::common::ProcessorBudget::shared();
    struct Variant
    {
        QString name;
        QList<int> cpus;
        std::unique_ptr<Ort::Session> session;
    };
    std::vector<Variant> variants;
    for (const int threads : {6, 2}) {
        const QList<int> cpus = budget.claimCpus(threads);
        variants.push_back({QStringLiteral("%1 threads placed").arg(threads), cpus, openSession(threads, cpus)});
        variants.push_back({QStringLiteral("%1 threads not placed").arg(threads), {}, openSession(threads, {})});
    }
    const int cores = qelo::common::ProcessorLimits::read().usableCores();
    const QString shipped = QStringLiteral("the recognizer as shipped (%1 threads, not placed)")
                                .arg(budget.threadsForOneRun());
    int round = 0;
    for (auto _ : state) {
        for (size_t level = 0; level < std::size(busyLevels); ++level) {
            bench::Contention contention;
            contention.start(busyLevels[level] * cores);
            for (size_t i = 0; i <= variants.size(); ++i) {
                const size_t which = (i + size_t(round)) % (variants.size() + 1);
                double seconds = 0;
                QString name;
                if (which == variants.size()) {
                    QElapsedTimer timer;
                    timer.start();
                    const auto output = (*recognizer)->decode(f.audio, {}, {});
                    seconds = double(timer.nsecsElapsed()) / 1e9;
                    name = shipped;
                    if (!output) {
                        state.SkipWithError(output.error().toStdString());
                        return;
                    }
                } else {
                    seconds = runSession(*variants[which].session, variants[which].cpus);
                    name = variants[which].name;
                }
                const double load = bench::machineLoad();
                loads[level][0] = std::min(loads[level][0], load);
                loads[level][1] = std::max(loads[level][1], load);
                runs[busyLevels[level]][name].push_back(seconds);
                std::fprintf(stderr, "  %d busy a core, %s: %.3f s (load %.1f)\n", busyLevels[level], qPrintable(name),
                             seconds, load);
            }
        }
        ++round;
    }
    for (const Variant &variant : variants)
        budget.releaseCpus(variant.cpus);
}

void report()
{
    if (runs.empty())
        return;
    std::printf("Parakeet (ONNX Runtime), %.0f s of audio, seconds of one recognition: median (min-max)\n", audioSeconds);
    for (size_t level = 0; level < std::size(busyLevels); ++level) {
        std::printf("  %d busy processes a core (load %.1f-%.1f):\n", busyLevels[level], loads[level][0], loads[level][1]);
        for (auto [name, seconds] : runs[busyLevels[level]]) {
            std::ranges::sort(seconds);
            std::printf("    %-55s %.3f (%.3f-%.3f)\n", qPrintable(name), seconds[seconds.size() / 2], seconds.front(),
                        seconds.back());
        }
    }
}

} // namespace parakeet

} // namespace

BENCHMARK(interleaved)
    ->ArgName("contended")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(rounds())
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(parakeet::underLoad)->Iterations(rounds())->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    qelo::common::settleOpenMpWaits();
    const bool shortSlices = qelo::common::askForShortTimeSlices();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Fixture &f = fixture();
    const char *modes[] = {"quiet", "contended"};
    const double targets[] = {1.05, 1.2};
    for (int mode = 0; mode < 2; ++mode) {
        const Totals &t = f.totals[mode];
        if (t.rounds == 0)
            continue;
        std::printf("%s%s:\n", modes[mode],
                    mode ? qPrintable(QStringLiteral(" (%1 busy processes besides)").arg(bench::Contention::processes()))
                         : "");
        std::printf("  answer tokens: ours %d, llama-mtmd-cli %d (%s); context %d positions on both sides\n",
                    t.oursTokens, t.toolTokens, t.oursTokens == t.toolTokens ? "equal" : "NOT EQUAL", f.contextSize);
        const double ratio = t.oursSeconds / t.toolSeconds;
        std::printf("  %d threads, %d interleaved rounds: ours %.2f s, llama-mtmd-cli %.2f s each; ratio %.3f "
                    "(target at most %.2f: %s)\n",
                    threads(), t.rounds, t.oursSeconds / t.rounds, t.toolSeconds / t.rounds, ratio, targets[mode],
                    ratio <= targets[mode] ? "met" : "MISSED");
        std::printf("  processor time (all threads, user and system): ours %.2f s, llama-mtmd-cli %.2f s each; "
                    "ratio %.3f\n",
                    t.oursProcessor / t.rounds, t.toolProcessor / t.rounds, t.oursProcessor / t.toolProcessor);
        std::printf("  machine load (one-minute average, %u processors): %.1f at the start, %.1f at the end; %s\n",
                    std::thread::hardware_concurrency(), t.loadAtStart, t.loadAtEnd, bench::timeSlicesNote(shortSlices));
    }
    if (f.totals[0].rounds > 0 && f.totals[1].rounds > 0) {
        const double slowdown = (f.totals[1].oursSeconds / f.totals[1].rounds)
                                / (f.totals[0].oursSeconds / f.totals[0].rounds);
        std::printf("ours contended against ours quiet: %.2f times (target at most 3: %s)\n", slowdown,
                    slowdown <= 3 ? "met" : "MISSED");
    }
    parakeet::report();
    benchmark::Shutdown();
    return 0;
}
