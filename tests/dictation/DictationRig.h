/*
 * Runs a DictationController with fakes for its devices and recognizer, a temporary settings file
 * and an in-memory store. The constructor hands the devices to the controller but keeps raw
 * pointers to the fakes, through which a test causes events and reads results. When the controller
 * enters the recording phase the fake microphone delivers samples. FakeTranscriber then answers
 * the transcription request at once, or later through answerNow(). Time is moved by hand through
 * the manual clock.
 */
#pragma once

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "dictation/Clock.h"
#include "dictation/DictationController.h"
#include "dictation/Microphone.h"
#include "platform/Clipboard.h"
#include "platform/FakeKeyboardTap.h"
#include "platform/InputSynthesizer.h"
#include "store/StoreContext.h"

#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace qelo::dictation::testing {

// A recognizer that answers at once with a set result, or holds its answer until told.
class FakeTranscriber final : public speech::SpeechTranscriber
{
public:
    bool isReady() const override { return ready; }
    QFuture<speech::TranscriptionResult> transcribe(QList<float> samples, const speech::TranscriptionOptions &options,
                                                    speech::TranscriptionProgress) override
    {
        // One entry per request, so a test can check both how often recognition ran and how many
        // samples it was given.
        received.append(samples.size());
        lastOptions = options;
        if (!holdAnswer)
            return QtFuture::makeReadyValueFuture(answer);
        // A new held request replaces the previous promise. Destroying a QPromise that has not
        // finished cancels its future, so only the latest request can still be answered.
        pending = std::make_unique<QPromise<speech::TranscriptionResult>>();
        pending->start();
        return pending->future();
    }
    // Needs a held request, as `pending` is null until transcribe() has run with `holdAnswer` set.
    // It sends `answer` as it is now, so a test may change it while the request waits.
    void answerNow()
    {
        pending->addResult(answer);
        pending->finish();
    }

    bool ready = true;
    bool loading = false;
    bool holdAnswer = false;
    speech::TranscriptionResult answer = speech::TranscriptionOutput{QStringLiteral("你好"), QStringLiteral("yue"), {}};
    QList<qsizetype> received;
    speech::TranscriptionOptions lastOptions;
    std::unique_ptr<QPromise<speech::TranscriptionResult>> pending;
};

// One controller over fakes, with its settings in a private file and its history in an in-memory store.
struct DictationRig
{
    // With `shortcuts` the hotkey comes through that portal instead of the fake keyboard tap.
    explicit DictationRig(app::DictationMode mode = app::DictationMode::both, bool canSynthesize = true,
                          std::unique_ptr<platform::ShortcutPortal> shortcuts = nullptr,
                          const std::function<void(DictationDevices &)> &replaceDevices = {})
        : defaults(folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat()),
          settings(defaults),
          store(*store::StoreContext::openInMemory())
    {
        // Settings are written before the controller exists, so it finds them in place from the
        // start.
        settings.setDictationMode(mode);
        settings.setRestoreClipboard(false);
        DictationDevices devices;
        auto tapOwned = std::make_unique<platform::FakeKeyboardTap>();
        // Taken before ownership moves away. The pointer stays good only as long as the new owner
        // keeps the fake.
        tap = tapOwned.get();
        devices.keyboard = std::move(tapOwned);
        devices.shortcuts = std::move(shortcuts);
        auto micOwned = std::make_unique<FakeMicrophone>();
        mic = micOwned.get();
        devices.microphone = std::move(micOwned);
        auto inputOwned = std::make_unique<platform::FakeInputSynthesizer>();
        input = inputOwned.get();
        input->setActiveApplication(QStringLiteral("kate"));
        input->setAvailable(canSynthesize);
        devices.input = std::move(inputOwned);
        auto clipboardOwned = std::make_unique<platform::FakeClipboard>();
        clipboard = clipboardOwned.get();
        devices.clipboard = std::move(clipboardOwned);
        auto clockOwned = std::make_unique<ManualClock>();
        clock = clockOwned.get();
        devices.clock = std::move(clockOwned);

        DictationServices services;
        // The services capture the rig by address, so it must stay where it was built. They read
        // its members at each call, which lets a test change `ready` or `loading` half-way.
        services.transcriberIsReady = [this] { return transcriber.isReady(); };
        services.transcriberIsLoading = [this] { return transcriber.loading; };
        services.readyTranscriber = [this](app::SpokenLanguage) {
            return QtFuture::makeReadyValueFuture<speech::SpeechTranscriber *>(&transcriber);
        };
        services.preloadSpecialist = [this](app::SpokenLanguage) { ++preloads; };
        services.processDictation = [this](const QString &text, const std::optional<QString> &,
                                           std::stop_token) -> text::DictationResult {
            // Text passes through unchanged unless `processedText` is set: by default "你好" comes
            // back as "你好" with no translation.
            if (translation)
                return {processedText.value_or(text), translation};
            return {processedText.value_or(text), std::nullopt};
        };
        services.playSound = [this](audio::SoundKind kind, app::SoundStyle) {
            sounds.append(kind == audio::SoundKind::start  ? QStringLiteral("start")
                          : kind == audio::SoundKind::stop ? QStringLiteral("stop")
                                                           : QStringLiteral("error"));
        };
        services.store = store.get();
        services.permissionsChanged = [this] { ++permissionRefreshes; };
        // Runs once the fakes are in place and before the devices are moved. A device replaced
        // here takes its fake with it, so the rig's pointer to that fake must not be used
        // afterwards.
        if (replaceDevices)
            replaceDevices(devices);
        controller = std::make_unique<DictationController>(settings, services, std::move(devices));
        // Every recording hears one second of sound at once.
        QObject::connect(controller.get(), &DictationController::phaseChanged,
                         [this](const DictationController::Phase &phase) {
                             // Clear `autoSpeak` before recording starts to get a recording
                             // without this sound.
                             if (phase.kind == DictationController::Phase::Kind::recording && autoSpeak)
                                 mic->deliver(std::vector<float>(size_t(samplesPerRecording), 0.1f));
                         });
        clock->advance(0); // the accessibility wait installs the hotkey
    }

    DictationController::Phase::Kind kind() const { return controller->phase().kind; }
    QList<store::Transcript *> history() const { return *store->transcripts(); }

    // Members are built in this order and destroyed in reverse: the folder supplies the path for
    // `defaults`, which `settings` wraps, and it is removed after QSettings has written its file.
    QTemporaryDir folder;
    QSettings defaults;
    app::AppSettings settings;
    std::unique_ptr<store::StoreContext> store;
    FakeTranscriber transcriber;
    platform::FakeKeyboardTap *tap = nullptr;
    FakeMicrophone *mic = nullptr;
    platform::FakeInputSynthesizer *input = nullptr;
    platform::FakeClipboard *clipboard = nullptr;
    ManualClock *clock = nullptr;
    // Declared after the settings, store and transcriber it uses, so it is destroyed before them.
    std::unique_ptr<DictationController> controller;
    std::optional<QString> processedText;
    std::optional<QString> translation;
    QStringList sounds;
    int preloads = 0;
    int permissionRefreshes = 0;
    bool autoSpeak = true;
    qsizetype samplesPerRecording = 16000;
};

} // namespace qelo::dictation::testing
