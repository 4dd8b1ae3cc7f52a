#include "speech/LocalSpeechTranscription.h"
#include "speech/Qwen3AsrRecognizer.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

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

struct Fixture
{
    QTemporaryDir folder;
    std::vector<float> audio;
    bool ready = false;
    double oursSeconds = 0;
    double toolSeconds = 0;
};

Fixture &fixture()
{
    static Fixture fixture;
    return fixture;
}

int threads()
{
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 8);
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
    return f.ready;
}

void ourRoad(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("could not write the model");
        return;
    }
    Fixture &f = fixture();
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        auto recognizer = Qwen3AsrRecognizer::open(f.folder.path());
        if (!recognizer) {
            state.SkipWithError(qPrintable(recognizer.error()));
            return;
        }
        DecodeParameters parameters =
            LocalSpeechTranscription::decodeParameters(ModelKind::qwen3Asr, audioSeconds, std::nullopt, {});
        parameters.maxTokens = answerTokens;
        auto output = (*recognizer)->decode(f.audio, parameters, {});
        benchmark::DoNotOptimize(output);
        total += timer.nsecsElapsed();
    }
    f.oursSeconds = double(total) / 1e9 / double(state.iterations());
}

void llamaTool(benchmark::State &state)
{
    if (!prepare()) {
        state.SkipWithError("could not write the model");
        return;
    }
    Fixture &f = fixture();
    const QStringList arguments = {
        "-m", f.folder.filePath(modelName), "--mmproj", f.folder.filePath(projectorName),
        "--audio", f.folder.filePath("audio.wav"), "-p", "Transcribe.", "-n", QString::number(answerTokens),
        "--temp", "0", "--repeat-penalty", "1.05", "--repeat-last-n", "32", "-t", QString::number(threads())};
    QElapsedTimer timer;
    qint64 total = 0;
    for (auto _ : state) {
        timer.start();
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setStandardOutputFile(QProcess::nullDevice());
        tool.start("llama-mtmd-cli", arguments);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(1800000) || tool.exitCode() != 0) {
            state.SkipWithError("llama-mtmd-cli failed");
            return;
        }
        total += timer.nsecsElapsed();
    }
    f.toolSeconds = double(total) / 1e9 / double(state.iterations());
}

} // namespace

BENCHMARK(ourRoad)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(llamaTool)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Fixture &f = fixture();
    if (f.oursSeconds > 0 && f.toolSeconds > 0) {
        const double ratio = f.oursSeconds / f.toolSeconds;
        std::printf("Qwen3-ASR road / llama-mtmd-cli: %.3f (overhead %+.1f %%, target under 5 %%)\n", ratio,
                    (ratio - 1) * 100);
    }
    benchmark::Shutdown();
    return 0;
}
