#pragma once

#include "app/AppNotifications.h"
#include "app/SettingsEnums.h"
#include "audio/AudioInputDevice.h"
#include "ui/settings/ServiceLinks.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace qelo::platform {
class LoginItem;
}
namespace qelo::services {
class AppServices;
class Permissions;
class Updates;
} // namespace qelo::services

namespace qelo::ui::settings {

using app::SettingsSection;

// What the settings pages, the onboarding window and the tray popover reach: the services the program built
// and the few desktop actions they start. Tests fill it with fakes.
struct SettingsEnvironment
{
    services::AppServices *services = nullptr;
    services::Permissions *permissions = nullptr;
    services::Updates *updates = nullptr;
    ServiceLinks links;
    platform::LoginItem *loginItem = nullptr;

    std::function<QList<audio::AudioInputDevice>()> inputDevices;
    std::function<void(app::SoundStyle)> previewSound;
    // Starts a new instance of the program and quits this one; false, and nothing quits, when it cannot start.
    std::function<bool()> relaunch;
    // Opens a folder in the desktop's file manager, or a web page in the browser; false when nothing opened it.
    std::function<bool(const QUrl &)> openUrl;
    // The control that records a new hotkey, when dictation provides one; calls `recording` with true when it
    // starts listening and false when it stops.
    std::function<QWidget *(std::function<void(bool recording)> recording)> hotkeyRecorder;
    std::function<void()> quit;

    // Where downloaded models live; the Models page opens it in the file manager.
    QString modelsFolder;
    QString version;
    QString build;
    // The product's web site, when the build names one: the About page links to it and its privacy and terms pages.
    QUrl website;
};

// The web site a build names, when it is a secure address with a host; otherwise none.
QUrl productSite(const QString &address);

// The program's version, the desktop's devices, sounds and file manager, and this program's relaunch.
SettingsEnvironment standardSettingsEnvironment(services::AppServices &services);

} // namespace qelo::ui::settings
