#include "app/Application.h"
#include "ui/main/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    qelo::app::identifyApplication(application);

    qelo::ui::MainWindow window;
    window.show();
    return application.exec();
}
