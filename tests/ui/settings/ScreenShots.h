#pragma once

// What the screenshot programs of the settings pages share: a view on the window's background, and saving it.
#include "design/Theme.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>
#include <QWidget>

namespace screenshots {

// The window's background behind a view, as the main window paints it, `margin` wide around it.
class Surface : public QWidget
{
public:
    explicit Surface(QWidget *content, int margin = 0)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(margin, margin, margin, margin);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), qelo::design::Theme::surface.in(this));
    }
};

// Shows `widget`, lets it settle and writes it to `folder`/`name`.png.
inline void save(QWidget *widget, const QDir &folder, const QString &name)
{
    widget->show();
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

} // namespace screenshots
