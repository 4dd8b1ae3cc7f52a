#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "program/AppDelegate.h"
#include "program/QuitOnSignals.h"
#include "program/SingleInstance.h"
#include "program/StartupTrace.h"
#include "services/Updates.h"
#include "store/ModelContainer.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

using namespace qelo;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    app::identifyApplication(application);
    // The tray icon keeps the program running with every window closed.
    application.setQuitOnLastWindowClosed(false);

    program::SingleInstance instance(program::SingleInstance::socketPathFor(app::appSupportDirectory()));
    if (application.arguments().contains(QString::fromLatin1(app::relaunchArgument)))
        instance.waitForRunningInstanceToEnd(std::chrono::seconds(10));
    if (instance.handOverToRunningInstance())
        return EXIT_SUCCESS;

    app::setRunningLocalization(app::preferredLocalization(app::interfaceLanguageOverride(app::standardSettings())));
    QLocale::setDefault(app::interfaceLocale(app::runningLocalization(), QLocale::system()));
    // The program's texts are written in Traditional Chinese; every other interface language is a translation.
    QTranslator interfaceTranslation;
    if (app::runningLocalization() == QLatin1StringView("en") &&
        interfaceTranslation.load(QStringLiteral(":/i18n/qelo_en.qm")))
        application.installTranslator(&interfaceTranslation);

    services::Updates::makeShared(QStringLiteral(QELO_UPDATE_FEED));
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
    QObject::connect(&instance, &program::SingleInstance::showRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(delegate.hasVisibleWindows()); });
    delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
    if (qEnvironmentVariableIsSet("QELO_TRACE_STARTUP"))
        program::traceFirstPaint(delegate.scenes().window(QString::fromLatin1(program::Scenes::mainId)));
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
