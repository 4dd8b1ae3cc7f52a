#include "program/AppDelegate.h"

#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/SetAside.h"
#include "common/StartupTrace.h"
#include "dictation/RecordingIndicator.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "platform/FileManager.h"
#include "platform/XInputDeviceGuard.h"
#include "program/StoreAlerts.h"
#include "services/Permissions.h"
#include "services/Updates.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "text/TextProcessor.h"
#include "design/ScrollBars.h"
#include "design/Theme.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/settings/MenuBarView.h"
#include "ui/settings/OnboardingView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateWindow.h"
#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/SubtitleEditorView.h"
#include "ui/subtitles/SubtitleProjects.h"
#include "ui/subtitles/SubtitlesView.h"
#include "ui/transcript/DetailAlerts.h"
#include "ui/transcript/DetailServices.h"
#include "ui/transcript/TranscriptDetailView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <array>

namespace qelo::program {

void applyAppearance(app::AppearanceMode mode)
{
    static constexpr Qt::ColorScheme schemes[] = {Qt::ColorScheme::Unknown, Qt::ColorScheme::Light,
                                                  Qt::ColorScheme::Dark};
    // Told to the desktop for what Qt draws from its theme, and kept by the design system for a desktop that
    // does not take it (a bare X server takes none).
    QGuiApplication::styleHints()->setColorScheme(schemes[int(mode)]);
    static constexpr std::optional<design::Appearance> appearances[] = {std::nullopt, design::Appearance::light,
                                                                       design::Appearance::dark};
    design::Theme::setProgramAppearance(appearances[int(mode)]);
}

namespace {

// What the subtitle editor uses of the container: the store, the text processor's line translation (called on
// the editor's worker), the engine's readiness and the queue for a new transcription of the project's media.
ui::subtitles::EditorServices editorServices(services::AppServices &services, store::Transcript &project)
{
    services::AppServices *container = &services;
    QPointer<store::Transcript> shown(&project);
    return {
        .save = [container] { container->modelContainer().saveInBackground(); },
        .translateLines =
            [container](const QStringList &lines, const std::optional<QString> &source, app::TranslationTarget target,
                        const std::function<void(double)> &progress, std::stop_token stop) {
                return container->textProcessor().translateLines(lines, source, target, progress, stop);
            },
        .speechReady = [container] { return container->speechState().kind == speech::LoadState::Kind::ready; },
        .retranscribe =
            [container, shown](app::SpokenLanguage language, bool translate) {
                if (!shown)
                    return;
                const std::optional<QString> media = shown->audioURL();
                if (!media)
                    return;
                container->jobs().enqueue(QUrl::fromLocalFile(*media), store::TranscriptKind::subtitle,
                                          shown->persistentId(), false, translate, language);
            },
        .loadPeaks = {},
        .clock = {},
    };
}

} // namespace

AppDelegate::AppDelegate(app::AppSettings &settings, QSettings &defaults,
                         std::function<std::unique_ptr<services::AppServices>()> makeServices, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_defaults(defaults)
{
    design::Theme::registerBundledFonts();
    // The style first: setting a style sets the palette anew, and the program's palette goes on top.
    design::installDesignStyle();
    design::Theme::followAppearance();
    common::traceStartupStep("fonts and style");
    m_services = makeServices();
    services::Updates::shared();
    connect(&settings, &app::AppSettings::appearanceChanged, this, &applyAppearance);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::buildScenes()
{
    platform::guardInputDeviceChanges();
    m_settingsEnvironment = ui::settings::standardSettingsEnvironment(*m_services);
    m_fileManager = platform::createDesktopFileManager();
    common::traceStartupStep("settings environment");
    m_scenes.add(QString::fromLatin1(Scenes::mainId), [this] {
        auto *window = new ui::MainWindow(mainServices());
        // The desktop's usual key for a program's preferences: Ctrl+comma opens the settings section.
        auto *settingsKey = new QShortcut(settingsShortcut, window);
        connect(settingsKey, &QShortcut::activated, this, [this] { m_scenes.openSettings(std::nullopt); });
        return window;
    });
    m_scenes.add(QString::fromLatin1(Scenes::onboardingId), [this] {
        // Made anew at every opening, so that it starts at the welcome.
        auto *onboarding = new ui::settings::OnboardingView(m_settingsEnvironment);
        onboarding->setAttribute(Qt::WA_DeleteOnClose);
        return onboarding;
    });
    m_trayIcon = std::make_unique<TrayIcon>(TrayIcon::Actions{
        .openMainWindow = [this] { m_scenes.openAppWindow(QString::fromLatin1(Scenes::mainId)); },
        .openSettings = [this] { m_scenes.openSettings(std::nullopt); },
        .quit = [] { QCoreApplication::quit(); },
    });
    addUpdateCommand(services::Updates::shared());
    common::traceStartupStep("tray icon");
    // The icon follows what dictation and the meeting recorder (not the memo recorder) are doing.
    const auto follow = [this] {
        m_trayIcon->setActivity(activityFor(m_services->dictation().phase(), m_services->meeting().phase()));
    };
    connect(&m_services->dictation(), &dictation::DictationController::phaseChanged, m_trayIcon.get(), follow);
    connect(&m_services->meeting(), &jobs::MeetingRecorder::phaseChanged, m_trayIcon.get(), follow);
    follow();
    m_trayIcon->show();
}

QWidget *AppDelegate::popover()
{
    if (m_popover)
        return m_popover.get();
    m_popover = std::make_unique<ui::settings::MenuBarView>(
        m_settingsEnvironment,
        ui::settings::MenuBarView::Actions{
            .openMainWindow =
                [this](app::MainSection section) {
                    // Only opened: the main window applies the pending section when it becomes active.
                    app::AppNotifications::shared().pendingMainSection = section;
                    m_scenes.openAppWindow(QString::fromLatin1(Scenes::mainId));
                },
            .openSettings = [this] { m_scenes.openSettings(std::nullopt); },
            .quit = [] { QCoreApplication::quit(); },
        });
    m_popover->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_popover->setObjectName(QStringLiteral("trayPopover"));
    m_popover->setWindowTitle(tr("QELO 狀態"));
    m_trayIcon->setPopover(m_popover.get());
    return m_popover.get();
}

ui::LibraryServices AppDelegate::mainServices()
{
    ui::LibraryServices library = ui::libraryServices(*m_services, this);
    services::AppServices *container = m_services.get();

    ui::DetailServices detail = ui::detailServices(*container, library.jobs);
    detail.makeSubtitleProject = [container](store::Transcript &transcript,
                                             int lineLimit) -> std::expected<store::RecordId, QString> {
        return ui::subtitles::makeSubtitleProject(transcript, lineLimit, container->modelContainer())
            .transform([](store::Transcript *project) { return project->persistentId(); });
    };
    detail.openSubtitleProject = [container](const store::RecordId &id) {
        if (store::Transcript *project = container->modelContainer().transcript(id))
            ui::subtitles::openSubtitleProject(*project);
    };
    library.detailView = ui::transcriptDetailFactory(std::move(detail));

    library.settingsPage = [this](ui::MainNavigation &navigation) -> QWidget * {
        auto *view = new ui::settings::SettingsView(m_settingsEnvironment);
        view->setSection(navigation.settingsSection());
        connect(&navigation, &ui::MainNavigation::settingsSectionChanged, view,
                &ui::settings::SettingsView::setSection);
        connect(view, &ui::settings::SettingsView::sectionChanged, &navigation,
                &ui::MainNavigation::setSettingsSection);
        return view;
    };

    library.subtitlesPage = [this, container]() -> QWidget * {
        auto editor = [container](store::Transcript &project, std::function<void()> onClose,
                                  QWidget *parent) -> QWidget * {
            auto *view = new ui::subtitles::SubtitleEditorView(project, container->settings(),
                                                                 std::make_unique<ui::subtitles::MediaEditorPlayer>(),
                                                                 editorServices(*container, project), parent);
            connect(view, &ui::subtitles::SubtitleEditorView::closed, view, std::move(onClose));
            return view;
        };
        return ui::subtitles::makeSubtitlesView(*container, container->jobs(), m_fileManager.get(),
                                                std::move(editor));
    };
    return library;
}

void AppDelegate::addUpdateCommand(services::Updates &updates)
{
    // Hidden when the program cannot check; disabled while a check cannot start.
    if (!updates.isAvailable())
        return;
    connect(&updates, &services::Updates::checkFinished, this, &AppDelegate::showUpdateResult,
            Qt::UniqueConnection);
    QMenu &menu = m_trayIcon->menu();
    auto *check = new QAction(tr("檢查更新…"), &menu);
    check->setEnabled(updates.canCheck());
    connect(&updates, &services::Updates::canCheckChanged, check, &QAction::setEnabled);
    connect(check, &QAction::triggered, &updates, &services::Updates::checkNow);
    menu.insertAction(menu.actions().value(1), check);
}

void AppDelegate::applicationDidFinishLaunching()
{
    applyAppearance(m_settings.appearance());
    // The floating capsule's controller is made here, before the hotkey.
    m_indicator = std::make_unique<dictation::RecordingIndicator>(m_services->dictation(), m_settings);
    m_indicator->setActions({
        .openMainWindow = [this] { m_scenes.openAppWindow(QString::fromLatin1(Scenes::mainId)); },
        .openSettings = [this](std::optional<app::SettingsSection> page) { m_scenes.openSettings(page); },
        .pollAccessibility = [] { services::Permissions::shared().pollAccessibility(); },
    });
    // A hotkey that cannot be installed shows in the permissions; it is tried again when input synthesis
    // becomes possible.
    m_services->installDictationHotkey();

    // Damage in the store is told in a window as soon as it is found; it may have been found while starting.
    store::StoreContext &store = m_services->modelContainer();
    connect(&store, &store::StoreContext::damageFound, this, &AppDelegate::tellStoreDamage);
    if (store.isDamaged())
        tellStoreDamage(store.damageCopyPath());
    // So are files that could not be read and were set aside, while starting or later.
    connect(&app::ToldNotices::shared(), &app::ToldNotices::told, this, &AppDelegate::showToldNotices,
            Qt::UniqueConnection);
    showToldNotices();
    // A save that fails is told (once until one succeeds); changes kept from the last quit are told when written.
    connect(&store, &store::StoreContext::saveFailed, this, [this](const store::StoreError &error) {
        showAlert(new ui::ErrorAlert(saveFailureText(error)));
    });
    if (store.restoredChangeCount() > 0)
        showAlert(new ui::ErrorAlert(restoredChangesText(store.restoredChangeCount())));

    if (m_settings.hasCompletedOnboarding()) {
        const QString key = QLatin1StringView(app::reopenSettingsOnLaunchKey);
        if (m_defaults.value(key, false).toBool()) {
            m_defaults.remove(key);
            m_defaults.sync();
            QTimer::singleShot(settingsJumpDelay, this, [this] { m_scenes.openSettings(app::SettingsSection::general); });
        }
        return;
    }
    QTimer::singleShot(0, this, [this] { m_scenes.openAppWindow(QString::fromLatin1(Scenes::onboardingId)); });
}

void AppDelegate::applicationDidShowFirstWindow()
{
    // Until the panel is made, a click on the tray icon opens the main window.
    popover();
    common::traceStartupStep("popover");
    m_services->recoverInterruptedRecordings();
    services::Updates::shared().checkIfDue();
}

void AppDelegate::tellStoreDamage(const QString &copyPath)
{
    const QString storePath = m_services->modelContainer().path();
    auto *alert = new StoreQuestionAlert(tr("出現問題"), storeDamageText(copyPath, storePath),
                                         m_services->modelContainer().damageDescription(), tr("稍後再說"),
                                         tr("改用新的資料庫"));
    connect(alert, &QDialog::accepted, this, [storePath] { restartWithFreshStore(storePath); });
    m_storeDamageAlert = alert;
    showAlert(alert);
}

void AppDelegate::showToldNotices()
{
    // Each file is told once: what was told is taken, and a later one comes in an alert of its own.
    const QStringList told = app::takeToldNotices();
    if (told.isEmpty())
        return;
    auto *alert = new ui::ErrorAlert(told.join(u"\n\n"));
    m_toldAlert = alert;
    showAlert(alert);
}

// Shown on the next turn, as trouble is often found while a list paints its rows, and over the main window when it
// is open, so that the window coming up does not hide it.
void AppDelegate::showAlert(QDialog *alert)
{
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::NonModal);
    QTimer::singleShot(0, alert, [this, alert] {
        QWidget *main = m_scenes.window(QString::fromLatin1(Scenes::mainId));
        if (main && main->isVisible()) {
            alert->setParent(main, alert->windowFlags());
            alert->setWindowModality(Qt::NonModal);
        }
        alert->show();
        alert->raise();
        alert->activateWindow();
    });
}

void AppDelegate::showUpdateResult(const services::UpdateCheckResult &result)
{
    // One window at a time: a new result takes the place of the one still on screen.
    if (m_updateWindow)
        m_updateWindow->close();
    m_updateWindow = new ui::settings::UpdateWindow(result, m_settingsEnvironment.openUrl);
    m_updateWindow->show();
    m_updateWindow->raise();
    m_updateWindow->activateWindow();
}

bool AppDelegate::hasVisibleWindows() const
{
    return std::ranges::any_of(std::array{Scenes::onboardingId, Scenes::mainId}, [this](const char *id) {
        const QWidget *window = m_scenes.window(QString::fromLatin1(id));
        return window && window->isVisible();
    });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows) {
        m_scenes.openAppWindow(QString::fromLatin1(Scenes::mainId));
        return true;
    }
    // The program comes forward with the window it shows: onboarding while it runs, else the main window.
    for (const char *id : {Scenes::onboardingId, Scenes::mainId}) {
        const QWidget *window = m_scenes.window(QString::fromLatin1(id));
        if (window && window->isVisible()) {
            m_scenes.openAppWindow(QString::fromLatin1(id));
            break;
        }
    }
    return true;
}

} // namespace qelo::program
