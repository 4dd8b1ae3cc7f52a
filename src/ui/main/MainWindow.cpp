#include "ui/main/MainWindow.h"

namespace qelo::ui {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("QELO"));
    setMinimumSize(minimumSize);
    resize(defaultSize);
    setCentralWidget(new QWidget(this));
}

} // namespace qelo::ui
