#include "app/Application.h"
#include "store/ModelContainer.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    qelo::app::identifyApplication(application);

    auto store = qelo::store::makeModelContainer(false);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(qelo::store::openFailureMessage(store.error())));
        return EXIT_FAILURE;
    }

    qelo::ui::MainWindow window;
    window.show();
    return application.exec();
}
