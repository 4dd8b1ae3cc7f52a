// Writes the tray icon's images, light and dark panels, enlarged, to the folder given (default: the current
// one), for a developer to look at.
#include "program/TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QPainter>

using namespace qelo::program;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    constexpr int zoom = 8;
    for (const bool dark : {false, true}) {
        QImage sheet(QSize(3 * 30, 30) * zoom, QImage::Format_ARGB32);
        sheet.fill(dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xee, 0xee, 0xee));
        QPainter painter(&sheet);
        int x = 0;
        for (const TrayImage image : {TrayImage::brandMark, TrayImage::recording, TrayImage::transcribing}) {
            const QPixmap pixmap = trayIconImage(image, dark).pixmap(QSize(22, 22), 2.0);
            painter.drawPixmap(QRect(QPoint(x + 4, 4) * zoom, pixmap.deviceIndependentSize().toSize() * zoom),
                               pixmap);
            x += 30;
        }
        painter.end();
        sheet.save(folder.filePath(dark ? QStringLiteral("tray-dark.png") : QStringLiteral("tray-light.png")));
    }
    return 0;
}
