#include "program/AppDelegate.h"

#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "jobs/MeetingRecorder.h"
#include "services/Updates.h"
#include "ui/design/Theme.h"
#include "ui/main/MainWindow.h"
#include "ui/settings/MenuBarView.h"
#include "ui/settings/OnboardingView.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QSettings>
#include <QStyleHints>
#include <QTimer>

namespace qelo::program {

void applyAppearance(app::AppearanceMode mode)
{
    static constexpr Qt::ColorScheme schemes[] = {Qt::ColorScheme::Unknown, Qt::ColorScheme::Light,
                                                  Qt::ColorScheme::Dark};
    QGuiApplication::styleHints()->setColorScheme(schemes[int(mode)]);
}

AppDelegate::AppDelegate(app::AppSettings &settings, QSettings &defaults,
                         std::function<std::unique_ptr<services::AppServices>()> makeServices, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_defaults(defaults)
{
    design::Theme::registerBundledFonts();
    design::Theme::followAppearance();
    m_services = makeServices();
    services::Updates::shared();
    connect(&settings, &app::AppSettings::appearanceChanged, this, &applyAppearance);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::buildScenes()
{
    m_scenes.add(QString::fromLatin1(Scenes::mainId), [this] { return new ui::MainWindow(ui::libraryServices(*m_services, this)); });
    m_settingsEnvironment = ui::settings::standardSettingsEnvironment(*m_services);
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
    // The icon follows what dictation and the meeting recorder (not the memo recorder) are doing.
    const auto follow = [this] {
        m_trayIcon->setActivity(activityFor(m_services->dictation().phase(), m_services->meeting().phase()));
    };
    connect(&m_services->dictation(), &dictation::DictationController::phaseChanged, m_trayIcon.get(), follow);
    connect(&m_services->meeting(), &jobs::MeetingRecorder::phaseChanged, m_trayIcon.get(), follow);
    follow();
    m_trayIcon->icon().show();
}

void AppDelegate::addUpdateCommand(services::Updates &updates)
{
    // Hidden when the program cannot check; disabled while a check cannot start.
    if (!updates.isAvailable())
        return;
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
    // A hotkey that cannot be installed shows in the permissions; it is tried again when input synthesis
    // becomes possible.
    m_services->installDictationHotkey();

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

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        m_scenes.openAppWindow(QString::fromLatin1(Scenes::mainId));
    return true;
}

} // namespace qelo::program
