/*
 * Gives settings pages a complete set of things to talk to without touching the user's own data or
 * desktop. A Fixture sets up a temporary home with settings and a models folder, build() creates
 * the services over them, and environment() bundles pointers and callbacks that lead back into the
 * fixture. Pages then read their answers from its fields and leave their requests there as
 * counters and lists. The fixture must outlive whatever was given an environment, and build() must
 * come before environment() if the pages are to have services.
 */
#pragma once

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "hub/HubCache.h"
#include "llm/LocalModelProvider.h"
#include "platform/FakePermissionProbe.h"
#include "platform/LoginItem.h"
#include "services/AppServices.h"
#include "services/Permissions.h"
#include "services/Updates.h"
#include "ui/settings/PageLabels.h"
#include "speech/LocalSpeechEngine.h"
#include "store/ModelContainer.h"
#include "ui/settings/SettingsEnvironment.h"

#include "LocalSpeechFakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace settingsfixture {

using namespace Qt::Literals::StringLiterals;
using namespace qelo;

inline const QString qwenLarge = u"ggml-org/Qwen3-ASR-1.7B-GGUF"_s;
inline const QString parakeet = u"csukuangfj/sherpa-onnx-nemo-parakeet-tdt_ctc-0.6b-ja-35000-int8"_s;

// A dictation controller whose phase and hotkey tap the test sets, and which counts what it was asked.
class FakeDictation : public ui::settings::DictationLink
{
public:
    ui::settings::DictationPhase current = ui::settings::DictationPhase::idle;
    bool tap = false;
    bool taken = false;
    int starts = 0;
    int stops = 0;
    QList<bool> suspensions;
    QList<app::Hotkey> applied;

    ui::settings::DictationPhase phase() const override { return current; }
    void setPhase(ui::settings::DictationPhase phase)
    {
        current = phase;
        emit phaseChanged();
    }
    void startRecording() override { ++starts; }
    void stopAndTranscribe() override { ++stops; }
    bool hotkeyTapInstalled() const override { return tap; }
    bool hotkeyTaken() const override { return taken; }
    void setTaken(bool value)
    {
        taken = value;
        emit hotkeyTakenChanged();
    }
    void setHotkeySuspended(bool suspended) override { suspensions << suspended; }
    void applyHotkey(const app::Hotkey &hotkey) override { applied << hotkey; }

    platform::HotkeyRoad road = platform::HotkeyRoad::x11;
    QString trigger;
    bool canChange = false;
    int changes = 0;

    platform::HotkeyRoad hotkeyRoad() const override { return road; }
    QString desktopTrigger() const override { return trigger; }
    bool canChangeDesktopTrigger() const override { return canChange; }
    void changeDesktopTrigger() override { ++changes; }
    // Stores all three values before the single signal, so a listener that asks again sees the new
    // road, trigger and changeability together.
    void setRoad(platform::HotkeyRoad next, QString assigned, bool changeable)
    {
        road = next;
        trigger = std::move(assigned);
        canChange = changeable;
        emit hotkeyRoadChanged();
    }
};

// One class serves both the meeting and the memo link. since, failure and levels have no signal of
// their own here: set them before setPhase(), so that a listener reading them on phaseChanged gets
// the matching values.
class FakeRecorder : public ui::settings::RecorderLink
{
public:
    ui::settings::RecorderPhase current = ui::settings::RecorderPhase::idle;
    QDateTime since;
    QString failure;
    QList<float> levels;
    int starts = 0;
    int stops = 0;

    ui::settings::RecorderPhase phase() const override { return current; }
    void setPhase(ui::settings::RecorderPhase phase)
    {
        current = phase;
        emit phaseChanged();
    }
    QDateTime recordingSince() const override { return since; }
    QString failureMessage() const override { return failure; }
    QList<float> micLevels() const override { return levels; }
    void startRecording() override { ++starts; }
    void stopRecording() override { ++stops; }
};

// A data home with settings, an in-memory store, a models folder, the services over them and fakes for
// everything the desktop answers.
class Fixture
{
public:
    // The settings live in an INI file inside the temporary home, so the user's real settings are
    // neither read nor changed. Onboarding counts as completed from the start.
    Fixture()
        : folders(home.path())
        , defaults(home.filePath(u"settings.ini"_s), QSettings::IniFormat)
        , settings(defaults)
        , probe(new platform::FakePermissionProbe)
        , permissions(std::unique_ptr<platform::PermissionProbe>(probe))
        , updates(u"http://127.0.0.1:1/feed.json"_s, u"1.2"_s, defaults)
    {
        settings.setHasCompletedOnboarding(true);
    }

    QString models() const { return folders.modelsDirectory(); }

    // Creates the services with an in-memory store and a speech loader that ignores the model
    // kind, path and stop token and returns a scripted recognizer. That is why a model marked as
    // downloaded can be "loaded" though no model file exists.
    void build()
    {
        services::AppServices::Environment environment{
            .modelsDirectory = models(),
            .defaults = &defaults,
            .storeOnDisk = false,
            .whisperFactory = {},
            .localSpeechLoader = [](speech::ModelKind, const QString &, std::stop_token)
                -> std::expected<std::shared_ptr<speech::SpeechRecognizer>, QString> {
                return std::make_shared<ScriptedRecognizer>();
            }};
        auto store = store::makeModelContainer(true);
        services = std::make_unique<services::AppServices>(settings, std::move(*store), std::move(environment));
    }

    // Looks at the microphone and waits for the probe's answer, which comes from another thread, so that a
    // picture shows the answer.
    void settleMicrophone()
    {
        // The first call looks, and the wait keeps the event loop running so the answer can
        // arrive. After ten seconds it gives up without an error, and the state may then still be
        // checking.
        permissions.microphone();
        (void)QTest::qWaitFor([this] { return permissions.microphone() != services::Permissions::State::checking; },
                              10000);
    }

    // Marks a local speech model as downloaded.
    void installLocal(const QString &repository) const
    {
        // Lays out what a finished download leaves behind: a "main" ref naming a revision, a
        // snapshot folder for that same revision, and the engine's marker file. The revision in
        // the ref and in the folder name must agree. The snapshot folder stays empty.
        const hub::HubCache cache(hub::HubCache::rootIn(models()));
        QDir().mkpath(QFileInfo(cache.refFile(repository, u"main"_s)).path());
        QFile ref(cache.refFile(repository, u"main"_s));
        if (ref.open(QIODevice::WriteOnly))
            ref.write("0123abcd");
        ref.close();
        QDir().mkpath(cache.snapshotFolder(repository, u"0123abcd"_s));
        const QString markers = speech::LocalSpeechEngine::markerFolder(models());
        QDir().mkpath(markers);
        QFile marker(QDir(markers).filePath(speech::LocalSpeechEngine::markerName(repository)));
        if (marker.open(QIODevice::WriteOnly))
            marker.write(repository.toUtf8());
    }

    // Marks a local language model as downloaded.
    void installLanguageModel(const QString &id) const
    {
        // Needs build() first, since the provider belongs to the services.
        llm::LocalModelProvider &provider = services->localModels();
        QDir().mkpath(provider.markerFolder());
        QFile marker(QDir(provider.markerFolder()).filePath(llm::LocalModelProvider::markerName(id)));
        if (marker.open(QIODevice::WriteOnly))
            marker.write("ready");
        // Closing writes the buffered text out before the provider is asked to look again; the
        // destructor would do so only after that call.
        marker.close();
        provider.refreshDownloaded();
    }

    ui::settings::SettingsEnvironment environment()
    {
        ui::settings::SettingsEnvironment environment;
        environment.services = services.get();
        environment.permissions = &permissions;
        environment.updates = &updates;
        environment.links = {&dictation, &meeting, &memo};
        environment.loginItem = &loginItem;
        // The callbacks read the fixture's fields when they are called, so a test can change
        // devices or relaunchStarts after a page was built.
        environment.inputDevices = [this] { return devices; };
        environment.previewSound = [this](app::SoundStyle style) { previews << style; };
        environment.relaunch = [this] {
            ++relaunches;
            return relaunchStarts;
        };
        environment.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        environment.quit = [this] { ++quits; };
        // A stand-in for the hotkey field showing the stored hotkey: the test starts and ends a recording through
        // `recordHotkey`.
        environment.hotkeyRecorder = [this](std::function<void(bool recording)> recording) -> QWidget * {
            // Keeps only the latest callback: a second recorder field replaces the one
            // recordHotkey held for the first.
            recordHotkey = std::move(recording);
            return ui::settings::parts::keycap(settings.hotkey().displayText(), 14, 28);
        };
        environment.modelsFolder = models();
        environment.version = u"1.2"_s;
        environment.build = u"34"_s;
        return environment;
    }

    // The order of the members matters. They are built from top to bottom and destroyed from
    // bottom to top: the home folder is removed after the settings file in it is done with, and
    // the services go before the settings they were given.
    QTemporaryDir home;
    app::AppFolders folders;
    QSettings defaults;
    app::AppSettings settings;
    // Owned by permissions, which receives it as a unique_ptr. This plain pointer is kept so a
    // test can change the probe's answers, and it must be declared before permissions because that
    // is built from it.
    platform::FakePermissionProbe *probe;
    services::Permissions permissions;
    services::Updates updates;
    std::function<void(bool recording)> recordHotkey;
    platform::FakeLoginItem loginItem;
    FakeDictation dictation;
    FakeRecorder meeting;
    FakeRecorder memo;
    QList<audio::AudioInputDevice> devices;
    QList<app::SoundStyle> previews;
    QList<QUrl> opened;
    int relaunches = 0;
    bool relaunchStarts = true;
    int quits = 0;
    std::unique_ptr<services::AppServices> services;
};

} // namespace settingsfixture
