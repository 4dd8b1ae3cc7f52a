#include "ui/settings/SettingsEnvironment.h"

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/InterfaceLanguageChoice.h"
#include "audio/SoundPlayer.h"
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

SettingsEnvironment standardSettingsEnvironment(services::AppServices &services)
{
    static platform::XdgAutostart loginItem = platform::XdgAutostart::standard();
    static audio::SoundPlayer *sounds = new audio::SoundPlayer(QCoreApplication::instance());
    services::AppServices *container = &services;
    return {
        .services = container,
        .permissions = &services::Permissions::shared(),
        .updates = &services::Updates::shared(),
        .links = {},
        .loginItem = &loginItem,
        .inputDevices = [] { return audio::AudioInputDevice::allInputDevices(); },
        .previewSound = [](app::SoundStyle style) { sounds->preview(style); },
        .relaunch = [container] { return app::relaunchApp(container->settings().defaults()); },
        .openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); },
        .hotkeyRecorder = {},
        .quit = [] { QCoreApplication::quit(); },
        .modelsFolder = app::modelsDirectory(),
        .version = QCoreApplication::applicationVersion(),
        .build = {},
        .website = {},
    };
}

QWidget *makeSettingsPage(SettingsSection section, const SettingsEnvironment &environment)
{
    switch (section) {
    case SettingsSection::general: return new GeneralSettings(environment);
    case SettingsSection::dictation: return new DictationSettings(environment);
    case SettingsSection::text: return new TextSettings(environment);
    case SettingsSection::models: return new ModelSettings(environment);
    case SettingsSection::templates: return new TemplateSettings(environment.services->modelContainer());
    case SettingsSection::permissions: return new PermissionSettings(environment);
    case SettingsSection::about: return new AboutSettings(environment);
    }
    return new QWidget;
}

} // namespace qelo::ui::settings
