#pragma once

#include "app/SettingsEnums.h"
#include "program/Scenes.h"
#include "program/TrayIcon.h"
#include "services/AppServices.h"
#include "ui/main/LibraryServices.h"
#include "ui/settings/SettingsEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QDialog;
class QSettings;

namespace qelo::app {
class AppSettings;
}

namespace qelo::dictation {
class RecordingIndicator;
}
namespace qelo::platform {
class FileManager;
}
namespace qelo::services {
class Updates;
struct UpdateCheckResult;
} // namespace qelo::services

namespace qelo::program {

// Sets the application's colour scheme from the appearance setting.
void applyAppearance(app::AppearanceMode mode);

// Builds the program's long-lived objects in order at start and finishes the launch: the appearance, the
// hotkey, and the onboarding window or the settings page a relaunch asked for; then, once the first window is
// up, what it need not wait for. Lives on the main thread.
class AppDelegate : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds settingsJumpDelay{300};
    static constexpr QKeyCombination settingsShortcut{Qt::ControlModifier, Qt::Key_Comma};

    // `services` is built by the constructor, after the settings; `defaults` holds "reopenSettingsOnLaunch".
    AppDelegate(app::AppSettings &settings, QSettings &defaults,
                std::function<std::unique_ptr<services::AppServices>()> makeServices, QObject *parent = nullptr);
    ~AppDelegate() override;

    services::AppServices &services() const { return *m_services; }
    Scenes &scenes() { return m_scenes; }
    TrayIcon *trayIcon() const { return m_trayIcon.get(); }
    // The panel a click on the tray icon shows, made at its first use.
    QWidget *popover();
    const ui::settings::SettingsEnvironment &settingsEnvironment() const { return m_settingsEnvironment; }
    // The floating capsule of dictation, made at the end of the launch.
    dictation::RecordingIndicator *indicator() const { return m_indicator.get(); }

    // Adds the windows and the tray icon.
    void buildScenes();
    // Puts "檢查更新…" into the tray menu when `updates` can ever check.
    void addUpdateCommand(services::Updates &updates);
    void applicationDidFinishLaunching();
    // What the first window need not wait for, on the turn after it painted: the tray's panel, the recordings an
    // earlier run could not finish, the update check.
    void applicationDidShowFirstWindow();
    // The window that tells of damage found in the store; null when none shows.
    QWidget *storeDamageAlert() const { return m_storeDamageAlert; }
    // The window that tells where files that could not be read were set aside; null when none shows.
    QWidget *toldAlert() const { return m_toldAlert; }
    // The window that tells what an update check found, the last one made.
    QWidget *updateWindow() const { return m_updateWindow; }
    // Whether the main or the onboarding window is on screen.
    bool hasVisibleWindows() const;
    // Another launch, or the desktop, asks for the program: the main window comes up when no window shows;
    // otherwise the window on screen comes forward, onboarding first.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

private:
    void tellStoreDamage(const QString &copyPath);
    void showToldNotices();
    // Shows `alert` on the next turn, over the main window when it is open; it goes when closed.
    void showAlert(QDialog *alert);
    // The main window's services: the container's, with the detail, settings and subtitle pages built here.
    ui::LibraryServices mainServices();
    void showUpdateResult(const services::UpdateCheckResult &result);

    app::AppSettings &m_settings;
    QSettings &m_defaults;
    std::unique_ptr<services::AppServices> m_services;
    std::unique_ptr<dictation::RecordingIndicator> m_indicator;
    std::unique_ptr<platform::FileManager> m_fileManager;
    Scenes m_scenes;
    std::unique_ptr<TrayIcon> m_trayIcon;
    QPointer<QWidget> m_storeDamageAlert;
    QPointer<QWidget> m_toldAlert;
    ui::settings::SettingsEnvironment m_settingsEnvironment;
    std::unique_ptr<QWidget> m_popover;
    QPointer<QWidget> m_updateWindow;
};

} // namespace qelo::program
