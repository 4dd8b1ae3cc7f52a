/*
 * Sets the application's identity and interface language, then opens the store; the main window is
 * built only if that succeeds, otherwise the process ends with a failure status.
 */
#include "app/Application.h"
#include "app/InterfaceLanguageChoice.h"
#include "app/JsonSettingsFormat.h"
#include "store/ModelContainer.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    qelo::app::identifyApplication(application);
    qelo::app::setRunningLocalization(qelo::app::preferredLocalization(
        qelo::app::interfaceLanguageOverride(qelo::app::standardSettings())));

    auto store = qelo::store::makeModelContainer(false);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(qelo::store::openFailureMessage(store.error())));
        return EXIT_FAILURE;
    }

    // Locals are destroyed in reverse order, so the window goes before the store and before the
    // QApplication, which must outlive every widget.
    qelo::ui::MainWindow window;
    window.show();
    return application.exec();
}
