#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "audio/FfmpegHandles.h"
#include "platform/FileDialogs.h"
#include "program/AppDelegate.h"
#include "program/InterfaceTranslation.h"
#include "program/QuitOnSignals.h"
#include "program/SingleInstance.h"
#include "program/StartupTrace.h"
#include "store/ModelContainer.h"

#include <QApplication>

#include <cstdio>

using namespace qelo;

int main(int argc, char *argv[])
{
    platform::preferPortalFileChooser();
    audio::quietFfmpegLog();
    QApplication application(argc, argv);
    app::identifyApplication(application);
    // The tray icon keeps the program running with every window closed.
    application.setQuitOnLastWindowClosed(false);

    program::SingleInstance instance(program::SingleInstance::socketPathFor(app::appSupportDirectory()));
    if (application.arguments().contains(QString::fromLatin1(app::relaunchArgument)))
        instance.waitForRunningInstanceToEnd(std::chrono::seconds(10));
    if (instance.handOverToRunningInstance())
        return EXIT_SUCCESS;

    const program::InterfaceTranslation translation;

    std::optional<store::StoreError> storeFailure;
    program::AppDelegate delegate(app::AppSettings::shared(), app::standardSettings(),
                                  [&storeFailure]() -> std::unique_ptr<services::AppServices> {
                                      auto services = services::AppServices::create(app::AppSettings::shared(), false);
                                      if (!services) {
                                          storeFailure = services.error();
                                          return nullptr;
                                      }
                                      return std::move(*services);
                                  });
    if (storeFailure) {
        std::fprintf(stderr, "%s\n", qPrintable(store::openFailureMessage(*storeFailure)));
        return EXIT_FAILURE;
    }

    // Quitting, also on a termination signal, stops running work and saves the store before the loop ends.
    program::quitOnTerminationSignals();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        if (const auto saved = delegate.services().shutdown(); !saved)
            std::fprintf(stderr, "%s\n", qPrintable(saved.error().description));
    });

    delegate.buildScenes();
    QObject::connect(&instance, &program::SingleInstance::showRequested, &delegate, [&delegate] {
        delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
    });
    delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
    if (qEnvironmentVariableIsSet("QELO_TRACE_STARTUP"))
        program::traceFirstPaint(delegate.scenes().window(QString::fromLatin1(program::Scenes::mainId)));
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
