#pragma once

#include <QMainWindow>

namespace qelo::ui {

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1280, 800};
    static constexpr QSize minimumSize{834, 600};

    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace qelo::ui
