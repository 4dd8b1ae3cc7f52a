// Writes screenshots of every design-system control, light and dark, as a user would see them:
//   design_gallery [output folder]
// Run under an X server (the make target "gallery" starts a private one). Prints where the images are.

#include "Gallery.h"

#include "design/AlertDialog.h"
#include "design/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QThread>

using namespace qelo::design;

namespace {
void settle(int milliseconds = 60)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Each focusable sample with its halo, one after another, in a strip.
QImage focusStrip(gallery::Gallery &window, Appearance appearance)
{
    QList<QImage> shots;
    for (QWidget *target : window.focusTargets()) {
        target->setFocus(Qt::TabFocusReason);
        settle(250);
        const QRect area(target->mapTo(&window, QPoint(-10, -10)), target->size() + QSize(20, 20));
        shots.append(window.grab(area).toImage());
    }
    int width = 16, height = 0;
    for (const QImage &shot : shots) {
        width += shot.width() / shot.devicePixelRatio() + 16;
        height = qMax(height, int(shot.height() / shot.devicePixelRatio()));
    }
    QImage strip(QSize(width, height + 32), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Theme::canvas.resolve(appearance));
    QPainter painter(&strip);
    int x = 16;
    for (const QImage &shot : shots) {
        painter.drawImage(QPoint(x, 16), shot);
        x += shot.width() / shot.devicePixelRatio() + 16;
    }
    return strip;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Theme::registerBundledFonts();
    Theme::followAppearance();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + QStringLiteral("/gallery");
    QDir().mkpath(folder);
    QTextStream out(stdout);

    for (const auto &[appearance, name] : {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
        qputenv("QELO_COLOR_SCHEME", name);
        Theme::followAppearance();
        gallery::Gallery window;
        window.setWindowTitle(QStringLiteral("QELO design gallery"));
        window.resize(window.sizeHint());
        window.show();
        window.activateWindow();
        settle(300);
        window.applyStates();
        settle(400);
        window.applyStates();
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        settle(100);
        const QString page = folder + QStringLiteral("/gallery-%1.png").arg(QLatin1StringView(name));
        window.grab().save(page);
        const QString focus = folder + QStringLiteral("/focus-%1.png").arg(QLatin1StringView(name));
        focusStrip(window, appearance).save(focus);
        out << page << '\n' << focus << '\n';

        // The alert, as a window of its own: heading, message, a quiet and a danger button.
        AlertDialog alert(QStringLiteral("刪除範本「每週會議紀錄與後續行動」？"));
        alert.setMessage(QStringLiteral("這個動作無法復原。刪除後可以用「恢復內建範本」找回內建的範本。"));
        alert.addButton(QStringLiteral("取消"), ButtonKind::secondary);
        alert.addButton(QStringLiteral("刪除"), ButtonKind::dangerSolid);
        alert.show();
        settle(300);
        const QString alertShot = folder + QStringLiteral("/alert-%1.png").arg(QLatin1StringView(name));
        alert.grab().save(alertShot);
        out << alertShot << '\n';
    }
    return 0;
}
