#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"

#include "ProcessTimes.h"
#include "RandomWhisperModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdio>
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

// One minute of espeak-ng speech and a random-weight model of Whisper base dimensions, written once, so that
// our engine and whisper-cli decode the very same file with the very same weights.
struct Material
{
    QTemporaryDir folder;
    QString model;
    QString wav;
    QList<float> samples;
    bool ready = false;
};

bool writeWav(const QString &path, const QList<float> &samples)
{
    QByteArray pcm(samples.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32767), pcm.data() + 2 * i);
    QByteArray header(44, '\0');
    const auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    const auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    put32(4, quint32(36 + pcm.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, sampleRate);
    put32(28, sampleRate * 2);
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(pcm.size()));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(header + pcm) == header.size() + pcm.size();
}

Material &material()
{
    static Material m = [] {
        Material made;
        made.model = made.folder.filePath(QStringLiteral("ggml-random-base.bin"));
        made.wav = made.folder.filePath(QStringLiteral("speech.wav"));
        const QList<float> sentence = spokenSamples(QStringLiteral(
            "The quarterly report is due next Friday. Please send me the figures before the meeting, "
            "and remember to book the small conference room for the afternoon."));
        if (sentence.isEmpty() || !writeRandomWhisperModel(made.model, WhisperDimensions::base()))
            return made;
        while (made.samples.size() < seconds() * sampleRate) {
            made.samples += sentence;
            made.samples += QList<float>(sampleRate / 2, 0.0f);
        }
        made.samples.resize(seconds() * sampleRate);
        made.ready = writeWav(made.wav, made.samples);
        // Ours decodes what whisper-cli reads back from the 16-bit file.
        for (float &sample : made.samples)
            sample = float(qint16(std::clamp(sample, -1.0f, 1.0f) * 32767)) / 32768.0f;
        return made;
    }();
    return m;
}

// Every core, as the engine uses; QELO_BENCH_THREADS overrides it on a machine that is busy with other work,
// where ggml's threads spend their time waiting for each other.
int allCores()
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_THREADS");
    return configured > 0 ? configured : std::max(1, int(std::thread::hardware_concurrency()));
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
    auto recognizer = WhisperCppRecognizer::load(m.model, allCores());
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
                                QStringLiteral("en"), QStringLiteral("-t"), QString::number(allCores()),
                                QStringLiteral("-bs"), QStringLiteral("1"), QStringLiteral("-bo"), QStringLiteral("5"),
                                QStringLiteral("-tp"), QStringLiteral("0"), QStringLiteral("-nf"),
                                QStringLiteral("-et"), QStringLiteral("2.4"), QStringLiteral("-lpt"), QStringLiteral("-1.0"),
                                QStringLiteral("-nth"), QStringLiteral("0.6"), QStringLiteral("-np"),
                                QStringLiteral("-otxt"), QStringLiteral("-of"), output};
    QProcess cli;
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
} totals;

double engineSeconds = 0;

// Ours and whisper-cli take turns, so a machine that gets busier part-way slows both alike.
void interleaved(benchmark::State &state)
{
    Material &m = material();
    if (!m.ready) {
        state.SkipWithError("espeak-ng or the model writer failed");
        return;
    }
    totals.loadAtStart = bench::machineLoad();
    for (auto _ : state) {
        const Run ours = runOurs(m);
        const Run cli = runCli(m);
        if (!ours.ok || !cli.ok) {
            state.SkipWithError(ours.ok ? "whisper-cli failed" : "our recognizer failed");
            return;
        }
        totals.ours += ours.seconds;
        totals.cli += cli.seconds;
        totals.oursProcessor += ours.processorSeconds;
        totals.cliProcessor += cli.processorSeconds;
        totals.oursSegments = ours.segments;
        totals.cliSegments = cli.segments;
        state.SetIterationTime(ours.seconds);
    }
    totals.rounds = int(state.iterations());
    totals.loadAtEnd = bench::machineLoad();
}
BENCHMARK(interleaved)->Iterations(rounds())->UseManualTime()->Unit(benchmark::kSecond);

// What a user gets: the engine's own road, which cuts a minute into speech regions decoded side by side.
void ourEngineAsUsed(benchmark::State &state)
{
    Material &m = material();
    if (!m.ready) {
        state.SkipWithError("espeak-ng or the model writer failed");
        return;
    }
    auto recognizer = WhisperCppRecognizer::load(m.model, allCores());
    if (!recognizer) {
        state.SkipWithError(recognizer.error().toStdString());
        return;
    }
    TranscriptionOptions request;
    request.language = SpokenLanguage::english;
    const DecodingOptions options = decodingOptionsFor(request, seconds());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto results = (*recognizer)->transcribe(m.samples, options, {}, [] { return false; });
        benchmark::DoNotOptimize(segmentsFromResults(results.value_or(QList<RecognitionResult>{})));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        engineSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
}
BENCHMARK(ourEngineAsUsed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (totals.rounds > 0) {
        const Material &m = material();
        std::printf("decoded text tokens: ours %d in %lld segments, whisper-cli %d in %lld segments (%s)\n",
                    tokenCount(m, totals.oursSegments), qlonglong(totals.oursSegments.size()),
                    tokenCount(m, totals.cliSegments), qlonglong(totals.cliSegments.size()),
                    totals.oursSegments == totals.cliSegments ? "same text" : "TEXTS DIFFER");
        const double ratio = totals.ours / totals.cli;
        std::printf("%d s of speech, %d interleaved rounds: ours %.2f s, whisper-cli %.2f s each; ratio %.3f "
                    "(target below 1.05: %s)\n",
                    seconds(), totals.rounds, totals.ours / totals.rounds, totals.cli / totals.rounds, ratio,
                    ratio < 1.05 ? "met" : "MISSED");
        std::printf("processor time (all threads, user and system): ours %.2f s, whisper-cli %.2f s each; ratio %.3f\n",
                    totals.oursProcessor / totals.rounds, totals.cliProcessor / totals.rounds,
                    totals.oursProcessor / totals.cliProcessor);
        std::printf("machine load (one-minute average, %u processors): %.1f at the start, %.1f at the end\n",
                    std::thread::hardware_concurrency(), totals.loadAtStart, totals.loadAtEnd);
    }
    if (engineSeconds > 0)
        std::printf("the engine's own chunked road (model already loaded): %.2f s\n", engineSeconds);
    return 0;
}
