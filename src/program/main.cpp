#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "audio/FfmpegHandles.h"
#include "platform/FileDialogs.h"
#include "program/AppDelegate.h"
#include "program/DesktopEntries.h"
#include "program/DictationCommand.h"
#include "program/FirstPaint.h"
#include "program/InterfaceTranslation.h"
#include "program/QuitOnSignals.h"
#include "program/SingleInstance.h"
#include "program/StartupFailure.h"
#include "program/StartupTrace.h"
#include "platform/LoginItem.h"
#include "services/Updates.h"
#include "platform/DisplayServer.h"
#include "store/ModelContainer.h"
#include "common/OpenMpWaits.h"
#include "common/SchedulerSlices.h"
#include "common/StartupTrace.h"
#include "front/DictationCommand.h"
#include "front/Locations.h"

#include <QApplication>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

using namespace qelo;

namespace {

// Writes the menu entry and icon that start this program the way it was started, and points an existing
// login entry at the same command line.
int installDesktopEntries()
{
    const QStringList command = platform::ownLaunchCommand();
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (const std::optional<QString> failure = program::installMenuEntry(dataHome, command)) {
        std::fprintf(stderr, "qelo: %s\n", qPrintable(*failure));
        return EXIT_FAILURE;
    }
    platform::XdgAutostart login = platform::XdgAutostart::standard();
    if (login.isEnabled() && !login.setEnabled(true)) {
        std::fprintf(stderr, "qelo: could not update %s\n", qPrintable(login.entryPath()));
        return EXIT_FAILURE;
    }
    std::printf("QELO is in the application menu: %s\n", qPrintable(program::MenuEntryFiles(dataHome).entry));
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char *argv[])
{
    qelo::common::settleOpenMpWaits();
    // The `qelo` command carries dictation actions out without starting the program; given to the program
    // itself, one is carried out the same way, before anything of the window system is touched.
    if (const std::optional<int> status = front::runDictationCommand(argc, argv, front::ownExecutable()))
        return *status;
    qelo::common::askForShortTimeSlices();
    common::traceStartupStep("main");
    // Writing the entries needs no display.
    if (std::find(argv + 1, argv + argc, std::string_view("--install-desktop")) != argv + argc) {
        QCoreApplication application(argc, argv);
        app::identifyApplication(application);
        return installDesktopEntries();
    }

    // Without a display Qt can only abort, and its words (a missing library) send the user the wrong way.
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
                                || std::find(argv + 1, argv + argc, std::string_view("-platform")) != argv + argc;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !platformChosen) {
        std::fputs("qelo: this session has no display (neither DISPLAY nor WAYLAND_DISPLAY is set). "
                   "Start QELO from your desktop, or from a terminal of your desktop session.\n",
                   stderr);
        return 1;
    }

    // Under Wayland the program's windows go through XWayland, where the capsule can be placed and kept on top.
    platform::choosePlatformForSession();

    // Docks and task bars match the windows with the menu entry of this name, and the desktop portal knows the
    // program by it: Qt registers it with the portal as the application is made, which must come before any
    // other portal call (the portal theme's included), and the portal takes it only with that menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("qelo"));
    // A home that cannot be written is told by the store's check; without the entry only the shortcut is missing.
    program::ensureMenuEntry(platform::ownLaunchCommand());
    platform::preferPortalFileChooser();
    audio::quietFfmpegLog();
    QApplication application(argc, argv);
    app::identifyApplication(application);
    // The tray icon keeps the program running with every window closed.
    application.setQuitOnLastWindowClosed(false);
    common::traceStartupStep("application");

    const program::InterfaceTranslation translation;
    common::traceStartupStep("translation");

    program::SingleInstance instance(program::SingleInstance::socketPathFor(app::appSupportDirectory()));
    if (application.arguments().contains(QString::fromLatin1(app::relaunchArgument)))
        instance.waitForRunningInstanceToEnd(std::chrono::seconds(10));
    // Started by a dictation command: the program runs in the background and carries the command out.
    const auto dictationAction = program::dictationMessage(application.arguments(), program::backgroundDictationOption);
    if (!dictationAction) {
        std::fprintf(stderr, "%s\n", qPrintable(dictationAction.error()));
        return 2;
    }
    switch (instance.start(dictationAction->value_or(QString::fromLatin1(program::SingleInstance::showMessage)))) {
    case program::SingleInstance::Start::running: break;
    case program::SingleInstance::Start::handedOver: return EXIT_SUCCESS;
    case program::SingleInstance::Start::unreachable:
        return program::reportStartupFailure(
            QStringLiteral("QELO is already running but does not answer; end it before starting QELO again."),
            program::instanceUnreachableText());
    case program::SingleInstance::Start::failed:
        return program::reportStartupFailure(QStringLiteral("Could not start QELO: ") + instance.errorString(),
                                             program::instanceFailureText(instance.errorString()));
    }

    common::traceStartupStep("single instance");
    services::Updates::makeShared(QStringLiteral(QELO_UPDATE_FEED));
    std::optional<store::StoreError> storeFailure;
    program::AppDelegate delegate(app::AppSettings::shared(), app::standardSettings(),
                                  [&storeFailure]() -> std::unique_ptr<services::AppServices> {
                                      auto services = services::AppServices::create(app::AppSettings::shared(), false);
                                      // A store that cannot be read may be put aside for a new one.
                                      if (!services
                                          && program::offerFreshStore(services.error(),
                                                                      app::AppFolders::standard().storePath()))
                                          services = services::AppServices::create(app::AppSettings::shared(), false);
                                      if (!services) {
                                          storeFailure = services.error();
                                          return nullptr;
                                      }
                                      return std::move(*services);
                                  });
    common::traceStartupStep("services");
    if (storeFailure)
        return program::reportStartupFailure(store::openFailureMessage(*storeFailure),
                                             program::storeFailureText(*storeFailure));

    // Quitting, also on a termination signal, stops running work and saves the store before the loop ends.
    program::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        if (const auto saved = delegate.services().shutdown(); !saved)
            std::fprintf(stderr, "%s\n", qPrintable(saved.error().description));
    });

    delegate.buildScenes();
    common::traceStartupStep("scenes");
    QObject::connect(&instance, &program::SingleInstance::messageReceived, &delegate,
                     [&delegate](const QString &message) {
                         if (message == QLatin1StringView(program::SingleInstance::showMessage))
                             delegate.applicationShouldHandleReopen(delegate.hasVisibleWindows());
                         else if (const auto command = program::dictationCommand(message))
                             delegate.services().dictation().runCommand(*command);
                     });
    QWidget *mainWindow = nullptr;
    if (!*dictationAction) {
        delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
        mainWindow = delegate.scenes().window(QString::fromLatin1(program::Scenes::mainId));
    }
    common::traceStartupStep("main window");
    delegate.applicationDidFinishLaunching();
    common::traceStartupStep("launch finished");
    // A program started by a dictation command carries it out once it runs, its main window left closed.
    if (*dictationAction)
        delegate.services().dictation().runCommand(*program::dictationCommand(**dictationAction));
    // The rest comes once the main window is on screen; with no window, now.
    program::afterFirstPaint(mainWindow, [&delegate] { delegate.applicationDidShowFirstWindow(); });
    // Watching the window last, the trace sees its paint first and notes it before that work.
    program::traceFirstPaint(mainWindow);
    return application.exec();
}
