/*
 * Connects the settings pages to the running services and creates the page widget for a section.
 * Small link objects wrap the dictation controller and the two recorders: calls pass straight
 * through, phases are translated into the enums the pages use, and service signals are emitted
 * again as link signals. The links are children of the service container and are found again by
 * name, so environments built from one container share them. The remaining entries are pointers,
 * plain values and lambdas, some of which hold the container's address, so an environment must not
 * outlive its container.
 */
#include "ui/settings/SettingsEnvironment.h"

#include "ui/settings/Credits.h"

#include "app/AppFolders.h"
#include "app/Application.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "audio/SoundPlayer.h"
#include "dictation/DictationController.h"
#include "dictation/HotkeyField.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyRecorder.h"
#include "jobs/MeetingRecorder.h"
#include "platform/LoginItem.h"
#include "services/AppServices.h"
#include "services/Permissions.h"
#include "services/Updates.h"
#include "store/StoreContext.h"
#include "ui/settings/ModelSettings.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/TemplateSettings.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace qelo::ui::settings {

namespace {

// The container's dictation controller as the settings pages see it.
class ControllerDictationLink final : public DictationLink
{
public:
    ControllerDictationLink(dictation::DictationController &controller, QObject *parent)
        : DictationLink(parent)
        , m_controller(controller)
    {
        // These are signal to signal connections: the link adds no slot and stores nothing, so a
        // listener reads the new value through the getters below.
        connect(&controller, &dictation::DictationController::phaseChanged, this, &DictationLink::phaseChanged);
        connect(&controller.hotkeys(), &dictation::HotkeyManager::takenChanged, this,
                &DictationLink::hotkeyTakenChanged);
        connect(&controller, &dictation::DictationController::roadsChanged, this, &DictationLink::hotkeyRoadChanged);
        // The portal may be null. Where it exists, a new trigger description is reported as
        // hotkeyRoadChanged too, so a listener to that one signal learns of both kinds of change.
        if (platform::ShortcutPortal *portal = controller.hotkeys().portal())
            connect(portal, &platform::ShortcutPortal::triggerDescriptionChanged, this,
                    &DictationLink::hotkeyRoadChanged);
    }

    DictationPhase phase() const override
    {
        using Kind = dictation::DictationController::Phase::Kind;
        // Six kinds become five: preparing is reported as transcribing, so a page sees one working
        // state between recording and the result. There is no default label, which lets a compiler
        // that checks enum switches point out a kind added later.
        switch (m_controller.phase().kind) {
        case Kind::recording: return DictationPhase::recording;
        case Kind::transcribing:
        case Kind::preparing: return DictationPhase::transcribing;
        case Kind::done: return DictationPhase::done;
        case Kind::failed: return DictationPhase::failed;
        case Kind::idle: break;
        }
        return DictationPhase::idle;
    }
    void startRecording() override { m_controller.startRecording(); }
    void stopAndTranscribe() override { m_controller.stopAndTranscribe(); }
    bool hotkeyTapInstalled() const override { return m_controller.hotkeys().hasTap(); }
    bool hotkeyTaken() const override { return m_controller.hotkeys().isTaken(); }
    void setHotkeySuspended(bool suspended) override { m_controller.hotkeys().setSuspended(suspended); }
    void applyHotkey(const app::Hotkey &hotkey) override
    {
        // The controller follows the settings too; the grab moves only once.
        if (!(m_controller.hotkeys().hotkey() == hotkey))
            m_controller.hotkeys().setHotkey(hotkey);
    }
    platform::HotkeyRoad hotkeyRoad() const override { return m_controller.hotkeyRoad(); }
    QString desktopTrigger() const override
    {
        // Without a portal the answer is an empty string, so callers may ask whatever the session.
        const platform::ShortcutPortal *portal = m_controller.hotkeys().portal();
        return portal ? portal->triggerDescription() : QString();
    }
    bool canChangeDesktopTrigger() const override
    {
        // Both conditions are needed: a portal has to exist and it has to report that it can
        // configure.
        const platform::ShortcutPortal *portal = m_controller.hotkeys().portal();
        return portal && portal->canConfigure();
    }
    void changeDesktopTrigger() override
    {
        // Checks only that a portal exists, not canConfigure(); callers get that answer from
        // canChangeDesktopTrigger().
        if (platform::ShortcutPortal *portal = m_controller.hotkeys().portal())
            portal->configure();
    }

private:
    // Borrowed, not owned: every getter asks the controller afresh, so there is no cached state to
    // keep in step.
    dictation::DictationController &m_controller;
};

// One of the container's meeting recorders as the settings pages see it.
class MeetingRecorderLink final : public RecorderLink
{
public:
    MeetingRecorderLink(jobs::MeetingRecorder &recorder, QObject *parent)
        : RecorderLink(parent)
        , m_recorder(recorder)
    {
        // The same class serves the meeting and the memo recorder; nothing in it depends on which
        // one it was given.
        connect(&recorder, &jobs::MeetingRecorder::phaseChanged, this, &RecorderLink::phaseChanged);
        connect(&recorder, &jobs::MeetingRecorder::micLevelsChanged, this, &RecorderLink::micLevelsChanged);
    }

    RecorderPhase phase() const override
    {
        using Kind = jobs::MeetingRecorder::Phase::Kind;
        // Here the kinds map one to one, unlike the dictation phases above.
        switch (m_recorder.phase().kind) {
        case Kind::recording: return RecorderPhase::recording;
        case Kind::finishing: return RecorderPhase::finishing;
        case Kind::failed: return RecorderPhase::failed;
        case Kind::idle: break;
        }
        return RecorderPhase::idle;
    }
    // The start time and the failure message are read from the current phase whatever its kind, so
    // a caller looks at phase() before relying on either.
    QDateTime recordingSince() const override { return m_recorder.phase().since; }
    QString failureMessage() const override { return m_recorder.phase().message; }
    QList<float> micLevels() const override { return m_recorder.micLevels(); }
    void startRecording() override { m_recorder.startRecording(); }
    void stopRecording() override { m_recorder.stopRecording(); }

private:
    jobs::MeetingRecorder &m_recorder;
};

// The link named `name` among the container's children, made by `make` the first time: the links live beside
// the services they stand for, however often an environment is built.
template<typename Link, typename Make>
Link *containerLink(services::AppServices &services, const QString &name, Make make)
{
    // The search casts to Link, a base class, so it finds the derived object that `make` created.
    // The meeting and memo links share one type, and only their names tell them apart: a repeated
    // name would return the wrong recorder.
    if (auto *existing = services.findChild<Link *>(name, Qt::FindDirectChildrenOnly))
        return existing;
    // `make` has to give the object the container as its parent. Without that the next search
    // would miss it, and a second link would be created.
    Link *made = make();
    // The name is what later searches match, so it must be set before the link is handed out.
    made->setObjectName(name);
    return made;
}

ServiceLinks containerLinks(services::AppServices &services)
{
    using namespace Qt::StringLiterals;
    // The lambdas capture by reference, which holds because containerLink runs them, if at all,
    // before it returns.
    return {
        .dictation = containerLink<DictationLink>(services, u"dictationLink"_s, [&] {
            return new ControllerDictationLink(services.dictation(), &services);
        }),
        .meeting = containerLink<RecorderLink>(services, u"meetingLink"_s, [&] {
            return new MeetingRecorderLink(services.meeting(), &services);
        }),
        .memo = containerLink<RecorderLink>(services, u"memoLink"_s, [&] {
            return new MeetingRecorderLink(services.memo(), &services);
        }),
    };
}

} // namespace

QUrl productSite(const QString &address)
{
    // Strict parsing turns a malformed address into an invalid URL with no scheme or host, so it
    // fails the same test as a plain http address or one without a host. All of these give an
    // empty QUrl.
    const QUrl site(address, QUrl::StrictMode);
    return site.scheme() == QLatin1StringView("https") && !site.host().isEmpty() ? site : QUrl();
}

SettingsEnvironment standardSettingsEnvironment(services::AppServices &services)
{
    // Both statics are created on the first call and shared by every later environment, so the
    // pointer handed out and the lambda that plays sounds stay usable after this function returns.
    // The player is a child of the application object, which therefore has to exist before the
    // first call.
    static platform::XdgAutostart loginItem = platform::XdgAutostart::standard();
    static audio::SoundPlayer *sounds = new audio::SoundPlayer(QCoreApplication::instance());
    // The lambdas below copy this pointer, so they do not depend on this function's parameter once
    // it has returned.
    services::AppServices *container = &services;
    return {
        .services = container,
        .permissions = &services::Permissions::shared(),
        .updates = &services::Updates::shared(),
        .links = containerLinks(services),
        .loginItem = &loginItem,
        .inputDevices = [] { return audio::AudioInputDevice::allInputDevices(); },
        .previewSound = [](app::SoundStyle style) { sounds->preview(style); },
        .relaunch = [container] { return app::relaunchApp(container->settings().defaults()); },
        .openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); },
        .hotkeyRecorder =
            [container](std::function<void(bool recording)> recording) -> QWidget * {
                // The field needs a recorder to refer to, so the recorder is built first, without
                // a parent.
                auto *recorder = new dictation::HotkeyRecorder(container->settings(), container->dictation().hotkeys());
                auto *field = new dictation::HotkeyField(*recorder);
                // Now the field owns the recorder, and deleting the field removes both. The field
                // itself is returned without a parent, so the caller has to place it in a layout
                // or another widget.
                recorder->setParent(field);
                // With the field as context object the connection ends when the field is
                // destroyed, so the callback is not called after that.
                QObject::connect(recorder, &dictation::HotkeyRecorder::recordingChanged, field, std::move(recording));
                return field;
            },
        .quit = [] { QCoreApplication::quit(); },
        .modelsFolder = app::modelsDirectory(),
        .version = QCoreApplication::applicationVersion(),
        .build = buildText(app::buildIdentifier()),
        .website = productSite(app::productWebsite()),
    };
}

// The page comes back without a parent, and the caller takes ownership.
QWidget *makeSettingsPage(SettingsSection section, const SettingsEnvironment &environment)
{
    switch (section) {
    case SettingsSection::general: return new GeneralSettings(environment);
    case SettingsSection::dictation: return new DictationSettings(environment);
    case SettingsSection::text: return new TextSettings(environment);
    case SettingsSection::models: return new ModelSettings(environment);
    // This page gets only the model container, so `services` is dereferenced right here and must
    // not be null for this section.
    case SettingsSection::templates: return new TemplateSettings(environment.services->modelContainer());
    case SettingsSection::permissions: return new PermissionSettings(environment);
    case SettingsSection::about: return new AboutSettings(environment);
    }
    // Reached only by a value outside the enum; the blank widget spares callers a null check.
    return new QWidget;
}

} // namespace qelo::ui::settings
