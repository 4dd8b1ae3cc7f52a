#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "program/AppDelegate.h"
#include "program/QuitOnSignals.h"
#include "program/SingleInstance.h"
#include "program/StartupTrace.h"
#include "platform/DisplayServer.h"
#include "store/ModelContainer.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <expected>
#include <optional>

using namespace qelo;

namespace {

using Request = program::SingleInstance::Request;

// The request of `--dictation toggle|start|stop`: none without the option, an error text for a wrong action.
std::expected<std::optional<Request>, QString> dictationRequest(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--dictation"));
    if (at < 0)
        return std::nullopt;
    const QString action = arguments.value(at + 1);
    if (action == u"toggle")
        return Request::dictationToggle;
    if (action == u"start")
        return Request::dictationStart;
    if (action == u"stop")
        return Request::dictationStop;
    return std::unexpected(QStringLiteral("usage: qelo --dictation toggle|start|stop"));
}

dictation::DictationController::Command commandFor(Request request)
{
    switch (request) {
    case Request::dictationStart: return dictation::DictationController::Command::start;
    case Request::dictationStop: return dictation::DictationController::Command::stop;
    default: return dictation::DictationController::Command::toggle;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Under Wayland the program's windows go through XWayland, where the capsule can be placed and kept on top.
    platform::choosePlatformForSession();
    QApplication application(argc, argv);
    app::identifyApplication(application);
    // The tray icon keeps the program running with every window closed.
    application.setQuitOnLastWindowClosed(false);

    program::SingleInstance instance(program::SingleInstance::socketPathFor(app::appSupportDirectory()));
    if (application.arguments().contains(QString::fromLatin1(app::relaunchArgument)))
        instance.waitForRunningInstanceToEnd(std::chrono::seconds(10));
    const auto dictationAction = dictationRequest(application.arguments());
    if (!dictationAction) {
        std::fprintf(stderr, "%s\n", qPrintable(dictationAction.error()));
        return 2;
    }
    if (instance.handOverToRunningInstance(dictationAction->value_or(Request::show)))
        return EXIT_SUCCESS;

    app::setRunningLocalization(app::preferredLocalization(app::interfaceLanguageOverride(app::standardSettings())));
    QLocale::setDefault(app::interfaceLocale(app::runningLocalization(), QLocale::system()));
    // The program's texts are written in Traditional Chinese; every other interface language is a translation.
    QTranslator interfaceTranslation;
    if (app::runningLocalization() == QLatin1StringView("en") &&
        interfaceTranslation.load(QStringLiteral(":/i18n/qelo_en.qm")))
        application.installTranslator(&interfaceTranslation);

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
    QObject::connect(&instance, &program::SingleInstance::dictationRequested, &delegate, [&delegate](Request request) {
        delegate.services().dictation().runCommand(commandFor(request));
    });
    delegate.scenes().openAppWindow(QString::fromLatin1(program::Scenes::mainId));
    if (qEnvironmentVariableIsSet("QELO_TRACE_STARTUP"))
        program::traceFirstPaint(delegate.scenes().window(QString::fromLatin1(program::Scenes::mainId)));
    delegate.applicationDidFinishLaunching();
    // The first launch carries out its own dictation action once it runs.
    if (*dictationAction)
        delegate.services().dictation().runCommand(commandFor(**dictationAction));
    return application.exec();
}
