// Key release to text pasted: the hotkey's release goes through the hotkey manager and the dictation
// controller, a recognizer that answers at once, the real text pipeline (Hong Kong script, replacement rules)
// and the clipboard, up to the synthesized Ctrl+V. Recognition time is excluded. Target: p95 under 50 ms.
#include "DictationRig.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "dictation/DictationController.h"
#include "store/StoreContext.h"
#include "text/TextProcessor.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

using namespace qelo;

namespace {

// The limit is exclusive: main compares the 95th percentile with `<`, so a value of exactly 50 ms
// counts as missed and the process exits with 1.
constexpr double targetMilliseconds = 50;
// One entry per iteration, in milliseconds; main sorts it in place. It stays empty when the
// benchmark was skipped or filtered out, and main then returns 1.
std::vector<double> latencies;

class InstantTranscriber final : public speech::SpeechTranscriber
{
public:
    bool isReady() const override { return true; }
    QFuture<speech::TranscriptionResult> transcribe(QList<float>, const speech::TranscriptionOptions &,
                                                    speech::TranscriptionProgress) override
    {
        // The future is already finished when it is returned, so no recognition time enters the
        // measurement. The text contains "crew", the word that the replacement rule in
        // releaseToPaste names.
        return QtFuture::makeReadyValueFuture<speech::TranscriptionResult>(speech::TranscriptionOutput{
            QStringLiteral("我哋今日下晝三點喺會議室開會逗號記得帶埋份報告句號 crew schedule"),
            QStringLiteral("yue"), {}});
    }
};

} // namespace

static void releaseToPaste(benchmark::State &state)
{
    QTemporaryDir folder;
    // The settings and the store live in the temporary folder, which is declared first and so is
    // removed only after both are destroyed.
    QSettings defaults(folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat());
    app::AppSettings settings(defaults);
    // Hold to talk makes the key's release the end of a dictation, which is the moment the loop
    // times from.
    settings.setDictationMode(app::DictationMode::holdToTalk);
    settings.setChineseScript(app::ChineseScript::traditionalHK);
    settings.setRestoreClipboard(false);
    auto store = store::StoreContext::open(folder.filePath(QStringLiteral("QELO.store")));
    if (!store) {
        state.SkipWithError("the store does not open");
        return;
    }
    text::Translator translator;
    // The provider callback yields a null pointer, so no language model is handed to the pipeline.
    const text::TextProcessor processor(
        {[&] { return text::TextSettings::of(settings); }, [] { return std::shared_ptr<llm::LLMProvider>(); },
         [] { return QStringList{QStringLiteral("QELO")}; },
         [] { return QList<text::Replacement>{{QStringLiteral("crew"), QStringLiteral("Crew")}}; }},
        translator);
    InstantTranscriber transcriber;

    // The callbacks capture the transcriber and the processor by reference; both are declared
    // before the rig and therefore outlive it.
    dictation::DictationServices services;
    services.transcriberIsReady = [] { return true; };
    services.readyTranscriber = [&](app::SpokenLanguage) {
        return QtFuture::makeReadyValueFuture<speech::SpeechTranscriber *>(&transcriber);
    };
    services.processDictation = [&](const QString &text, const std::optional<QString> &language, std::stop_token stop) {
        return processor.processDictation(text, language, false, stop);
    };
    services.store = store->get();

    bench::DictationRig rig(settings, services);
    auto *input = rig.input;

    const std::vector<float> speech(16000 * 3, 0.1f);
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset the flag from the previous round would end the wait below at once.
        input->pasted = false;
        rig.hotkey(true);
        rig.mic->deliver(speech);
        rig.clock->advance(1);
        state.ResumeTiming();
        // The benchmark library reports aggregates, while a percentile needs each sample, so every
        // round is also timed here.
        QElapsedTimer timer;
        timer.start();
        rig.hotkey(false);
        // The loop spins without sleeping, so no wake-up delay is added to the latency.
        while (!input->pasted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        latencies.push_back(timer.nsecsElapsed() / 1e6);
        state.PauseTiming();
        // Let the history record be saved before the next dictation.
        while (rig.controller->phase().kind != dictation::DictationController::Phase::Kind::done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        state.ResumeTiming();
    }
}
BENCHMARK(releaseToPaste)->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The platform must be chosen before QGuiApplication is constructed, because the constructor
    // loads the plugin.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (latencies.empty())
        return 1;
    std::sort(latencies.begin(), latencies.end());
    // With 200 samples the index is 200 * 0.95 = 190, the 191st smallest, which leaves nine
    // samples above it.
    const double p95 = latencies[std::min(latencies.size() - 1, size_t(double(latencies.size()) * 0.95))];
    const bool met = p95 < targetMilliseconds;
    std::printf("key release to paste: median %.2f ms, p95 %.2f ms (target under %.0f ms) %s\n",
                latencies[latencies.size() / 2], p95, targetMilliseconds, met ? "ok" : "MISSED");
    return met ? 0 : 1;
}
