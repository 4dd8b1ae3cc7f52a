// Dictation and a memo through the real recognition, on a quiet machine and with every usable core held by a
// busy process besides: key release to paste for a 5 s dictation (hotkey manager, dictation controller, the
// Whisper engine on whisper.cpp, the text pipeline, the clipboard, up to the synthesized Ctrl+V), and stop to
// transcript for a 60 s memo (the recorder's file through the transcription queue: decoding, recognition, text
// processing, the store). The models have random weights and the layer sizes of Whisper base (QELO_BENCH_MODEL=tiny:
// of Whisper tiny); the speech comes from espeak-ng. The dictations' model ends its text after about as many
// tokens as a real model finds in a 3 s dictation, as a real one stops at the end of the words; the memo's repeats
// a word up to whisper.cpp's limit in each window before it ends. The memo's mixdown of its two tracks, a few
// milliseconds for a minute, is left out. Rounds alternate quiet and contended, so a machine that gets busier
// part-way slows both alike. Target: contended no more than three times quiet.
#include "Contention.h"
#include "DictationRig.h"
#include "ProcessTimes.h"
#include "WaveFile.h"
#include "RandomWhisperModel.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "jobs/TranscriptionQueue.h"
#include "speech/WhisperEngine.h"
#include "store/StoreContext.h"
#include "text/TextProcessor.h"
#include "common/OpenMpWaits.h"
#include "common/SchedulerSlices.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <thread>

using namespace qelo;

namespace {

constexpr int sampleRate = 16000;
constexpr int dictationSeconds = 5;
constexpr int shortDictationSeconds = 3;
constexpr int memoSeconds = 60;
// Text tokens of a dictation's model: its first timestamp and the words of 3 s of speech at about four tokens a
// second, as English spoken at espeak-ng's pace gives.
constexpr int dictationTextTokens = 1 + 4 * shortDictationSeconds;

// Three rounds of each unless said otherwise; QELO_BENCH_ROUNDS changes that.
int rounds(int unlessConfigured = 3)
{
    const int configured = qEnvironmentVariableIntValue("QELO_BENCH_ROUNDS");
    return configured > 0 ? configured : unlessConfigured;
}

QList<float> speechOf(int seconds)
{
    static const QList<float> sentence = spokenSamples(QStringLiteral(
        "Please send me the figures before the meeting, and book the small room for the afternoon."));
    QList<float> samples;
    while (!sentence.isEmpty() && samples.size() < seconds * sampleRate) {
        samples += sentence;
        samples += QList<float>(sampleRate / 2, 0.0f);
    }
    samples.resize(seconds * sampleRate);
    return samples;
}


// Everything the two roads share: settings, store, text pipeline and the loaded engine.
struct World
{
    QTemporaryDir folder;
    QSettings defaults{folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat()};
    app::AppSettings settings{defaults};
    std::unique_ptr<store::StoreContext> store;
    text::Translator translator;
    std::unique_ptr<text::TextProcessor> processor;
    // The memo's engine, and the dictations' (see dictationTextTokens).
    speech::WhisperEngine engine;
    speech::WhisperEngine dictationEngine;
    QList<float> dictation;
    QList<float> shortDictation;
    QString memo;
    bool ready = false;

    World()
    {
        settings.setDictationMode(app::DictationMode::holdToTalk);
        settings.setSpokenLanguage(app::SpokenLanguage::english);
        settings.setRestoreClipboard(false);
        QDir(folder.path()).mkpath(QStringLiteral("Recordings"));
        auto opened = store::StoreContext::open(folder.filePath(QStringLiteral("QELO.store")));
        if (!opened)
            return;
        store = std::move(*opened);
        processor = std::make_unique<text::TextProcessor>(
            text::TextProcessor::Sources{[this] { return text::TextSettings::of(settings); },
                                         [] { return std::shared_ptr<llm::LLMProvider>(); },
                                         [] { return QStringList(); }, [] { return QList<text::Replacement>(); }},
            translator);
        const QString model = folder.filePath(QStringLiteral("ggml-random-base.bin"));
        const QString dictationModel = folder.filePath(QStringLiteral("ggml-random-dictation.bin"));
        dictation = speechOf(dictationSeconds);
        shortDictation = speechOf(shortDictationSeconds);
        memo = folder.filePath(QStringLiteral("memo.wav"));
        const WhisperDimensions dimensions = qEnvironmentVariable("QELO_BENCH_MODEL") == u"tiny"
                                                 ? WhisperDimensions::tiny()
                                                 : WhisperDimensions::base();
        if (dictation.isEmpty() || !writeRandomWhisperModel(model, dimensions)
            || !writeRandomWhisperModel(dictationModel, dimensions, dictationTextTokens)
            || !bench::writeWav(memo, speechOf(memoSeconds)))
            return;
        engine.loadModel(QStringLiteral("base"), model);
        dictationEngine.loadModel(QStringLiteral("base"), dictationModel);
        const auto loading = [](const speech::WhisperEngine &e) {
            return e.loadState().kind == speech::LoadState::Kind::loading;
        };
        while (loading(engine) || loading(dictationEngine))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ready = engine.isReady() && dictationEngine.isReady();
    }
};

// Made on first use and taken down before the application object, whose event loop the engine's workers need.
std::unique_ptr<World> theWorld;

World &world()
{
    if (!theWorld)
        theWorld = std::make_unique<World>();
    return *theWorld;
}

struct Timings
{
    std::vector<double> seconds[2]; // quiet, contended
    double load[2] = {-1, -1};
};
Timings dictations;
Timings memos;

double releaseToPaste(World &w, const QList<float> &speech, int seconds)
{
    dictation::DictationServices services;
    services.transcriberIsReady = [&w] { return w.dictationEngine.isReady(); };
    services.readyTranscriber = [&w](app::SpokenLanguage) {
        return QtFuture::makeReadyValueFuture<speech::SpeechTranscriber *>(&w.dictationEngine);
    };
    services.transcriptionOptions = [] {
        speech::TranscriptionOptions options;
        options.language = app::SpokenLanguage::english;
        return options;
    };
    services.processDictation = [&w](const QString &text, const std::optional<QString> &language, std::stop_token stop) {
        return w.processor->processDictation(text, language, false, stop);
    };
    services.store = w.store.get();

    bench::DictationRig rig(w.settings, services);
    rig.hotkey(true);
    rig.mic->deliver(std::vector<float>(speech.cbegin(), speech.cend()));
    rig.clock->advance(seconds);
    QElapsedTimer timer;
    timer.start();
    rig.hotkey(false);
    using Kind = dictation::DictationController::Phase::Kind;
    const auto phase = [&rig] { return rig.controller->phase().kind; };
    while (!rig.input->pasted && phase() != Kind::failed && phase() != Kind::idle)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double taken = double(timer.nsecsElapsed()) / 1e9;
    // The history record is saved before the controller goes.
    while (rig.input->pasted && phase() != Kind::done && phase() != Kind::failed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return rig.input->pasted ? taken : -1;
}

double fiveSecondDictation(World &w)
{
    return releaseToPaste(w, w.dictation, dictationSeconds);
}

double stopToTranscript(World &w)
{
    jobs::JobServices services;
    services.store = [&w] { return w.store.get(); };
    services.settings = &w.settings;
    services.recordingsDirectory = [&w] { return w.folder.filePath(QStringLiteral("Recordings")); };
    services.readyTranscriber = [&w](app::SpokenLanguage) {
        return QtFuture::makeReadyValueFuture<speech::SpeechTranscriber *>(&w.engine);
    };
    services.processSegments = [&w](QList<store::TranscriptSegment> segments, const std::optional<QString> &language,
                                    bool translate, const std::function<void(const QString &)> &progress,
                                    std::stop_token stop) {
        return w.processor->processSegments(std::move(segments), language, translate, progress, stop);
    };
    jobs::TranscriptionQueue queue(services);
    QEventLoop loop;
    QObject::connect(&queue, &jobs::TranscriptionQueue::workerRunningChanged, &loop, [&loop](bool running) {
        if (!running)
            loop.quit();
    });
    jobs::TranscriptionJob job;
    job.url = QUrl::fromLocalFile(w.memo);
    job.name = QStringLiteral("memo.wav");
    job.kind = store::TranscriptKind::memo;
    QElapsedTimer timer;
    timer.start();
    queue.append(job);
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    return !queue.jobs().isEmpty() && queue.jobs().first().stage.kind == jobs::TranscriptionJob::Stage::Kind::done
               ? seconds
               : -1;
}

void measure(benchmark::State &state, Timings &timings, double (*road)(World &))
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("espeak-ng, the model writer or the store failed");
        return;
    }
    for (auto _ : state) {
        for (int contended = 0; contended < 2; ++contended) {
            bench::Contention contention;
            if (contended)
                contention.start();
            const double seconds = road(w);
            timings.load[contended] = bench::machineLoad();
            if (seconds < 0) {
                state.SkipWithError("the recognition did not finish");
                return;
            }
            timings.seconds[contended].push_back(seconds);
            state.SetIterationTime(seconds);
            std::fprintf(stderr, "  %s: %.2f s (load %.1f)\n", contended ? "contended" : "quiet", seconds,
                         timings.load[contended]);
        }
    }
}

void dictation(benchmark::State &state)
{
    measure(state, dictations, fiveSecondDictation);
}
BENCHMARK(dictation)->Iterations(rounds())->UseManualTime()->Unit(benchmark::kSecond);

void memo(benchmark::State &state)
{
    measure(state, memos, stopToTranscript);
}
BENCHMARK(memo)->Iterations(rounds())->UseManualTime()->Unit(benchmark::kSecond);

// A 3 s dictation, key release to paste, quiet and beside one and two busy processes on every usable core, placed
// as bench::Contention says: in this process's session (each weighs as one of its threads), each in a session of
// its own (each weighs as this whole process, as separate programs do under autogroup scheduling), and two a core
// all in one other session (together they weigh as this process, as a parallel build started from a terminal
// does); all levels taking turns, twenty rounds (QELO_BENCH_ROUNDS). Each run also notes the processors this
// process used meanwhile (its processor time over the run's time), the part of the machine the scheduler gave it.
// Target: each busy p95 at most three times the quiet p95, and no dictation over 10 s.
using Placement = bench::Contention::Placement;
struct BusyLevel
{
    int perCore;
    Placement placement;
};
constexpr BusyLevel busyLevels[] = {{0, Placement::thisSession},     {1, Placement::thisSession},
                                    {2, Placement::thisSession},     {1, Placement::eachOwnSession},
                                    {2, Placement::eachOwnSession},  {2, Placement::oneOtherSession}};
struct LevelRuns
{
    std::vector<double> seconds;
    std::vector<double> processors;
    double lowLoad = 1e9;
    double highLoad = 0;
};
LevelRuns underLoad[std::size(busyLevels)];

QString levelName(const BusyLevel &level)
{
    if (level.perCore == 0)
        return QStringLiteral("quiet");
    return QStringLiteral("%1 busy a core, %2").arg(level.perCore).arg(bench::Contention::name(level.placement));
}

void dictationUnderLoad(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("espeak-ng, the model writer or the store failed");
        return;
    }
    const int cores = common::ProcessorLimits::read().usableCores();
    for (auto _ : state) {
        for (size_t level = 0; level < std::size(busyLevels); ++level) {
            bench::Contention contention;
            contention.start(busyLevels[level].perCore * cores, busyLevels[level].placement);
            const double processorAtStart = bench::processorSeconds();
            const double seconds = releaseToPaste(w, w.shortDictation, shortDictationSeconds);
            const double processors = (bench::processorSeconds() - processorAtStart) / std::max(seconds, 1e-3);
            const double load = bench::machineLoad();
            if (seconds < 0) {
                state.SkipWithError("the recognition did not finish");
                return;
            }
            LevelRuns &runs = underLoad[level];
            runs.seconds.push_back(seconds);
            runs.processors.push_back(processors);
            runs.lowLoad = std::min(runs.lowLoad, load);
            runs.highLoad = std::max(runs.highLoad, load);
            state.SetIterationTime(seconds);
            std::fprintf(stderr, "  %s: %.2f s, %.2f processors (load %.1f)\n", qPrintable(levelName(busyLevels[level])),
                         seconds, processors, load);
        }
    }
}
BENCHMARK(dictationUnderLoad)->Iterations(rounds(20))->UseManualTime()->Unit(benchmark::kSecond);

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double fraction)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

bool reportUnderLoad()
{
    if (underLoad[0].seconds.empty())
        return true;
    const double quietP95 = percentile(underLoad[0].seconds, 0.95);
    bool met = true;
    std::printf("3 s dictation, key release to paste, %zu rounds; processors: this process's processor time over "
                "the run's, median:\n",
                underLoad[0].seconds.size());
    for (size_t level = 0; level < std::size(busyLevels); ++level) {
        const LevelRuns &runs = underLoad[level];
        const double p95 = percentile(runs.seconds, 0.95);
        const double slowest = *std::ranges::max_element(runs.seconds);
        const bool levelMet = level == 0 || (p95 <= 3 * quietP95 && slowest <= 10);
        met = met && levelMet;
        std::printf("  %-40s p50 %.2f s, p95 %.2f s (%.1f times quiet), slowest %.2f s, %.2f processors (load "
                    "%.1f-%.1f)%s\n",
                    qPrintable(levelName(busyLevels[level]) + u':'), percentile(runs.seconds, 0.5), p95,
                    p95 / quietP95, slowest, median(runs.processors), runs.lowLoad, runs.highLoad,
                    level == 0 ? "" : levelMet ? "; p95 at most 3 times quiet, none over 10 s: met" : "; MISSED");
    }
    return met;
}

bool report(const char *what, const Timings &timings)
{
    if (timings.seconds[0].empty() || timings.seconds[1].empty())
        return true;
    const double quiet = median(timings.seconds[0]);
    const double contended = median(timings.seconds[1]);
    const double ratio = contended / quiet;
    std::printf("%s: median quiet %.2f s (load %.1f), contended %.2f s (load %.1f, %d busy processes); %.2f times "
                "(target at most 3: %s)\n",
                what, quiet, timings.load[0], contended, timings.load[1], bench::Contention::processes(), ratio,
                ratio <= 3 ? "met" : "MISSED");
    return ratio <= 3;
}

} // namespace

int main(int argc, char **argv)
{
    qelo::common::settleOpenMpWaits();
    const bool shortSlices = qelo::common::askForShortTimeSlices();
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("%u processors, %d compute threads a recognition, %s\n", std::thread::hardware_concurrency(),
                common::ProcessorBudget::shared().threadsForOneRun(), bench::timeSlicesNote(shortSlices));
    const bool dictationMet = report("5 s dictation, key release to paste", dictations);
    const bool memoMet = report("60 s memo, stop to transcript", memos);
    const bool underLoadMet = reportUnderLoad();
    std::fflush(stdout);
    theWorld.reset();
    return dictationMet && memoMet && underLoadMet ? 0 : 1;
}
