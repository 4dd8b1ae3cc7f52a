// Writes screenshots of the floating capsule in every style and phase, on a light and a dark desktop:
//   capsule_screenshots OUTPUT_FOLDER
// capsule-light.png / capsule-dark.png: contact sheets of the capsule as a compositing desktop shows it
// (blended over the desktop); screen-light.png / screen-dark.png: the real panel on this X display (without a
// compositor: opaque and cut to the capsule) over a desktop-coloured window.
#include "CapsuleRig.h"
#include "dictation/CapsuleView.h"
#include "ui/design/Theme.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <cstdio>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;

namespace {

struct Row
{
    const char *title;
    Reach phase;
    bool hovering;
};

const Row rows[] = {
    {"idle", Reach::idle, false},          {"idle, hovered", Reach::idle, true},
    {"recording", Reach::recording, false}, {"transcribing", Reach::transcribing, false},
    {"done", Reach::done, false},          {"done, copied only", Reach::doneCopied, false},
    {"failed", Reach::failed, false},
};
const app::CapsuleStyle styles[] = {app::CapsuleStyle::module, app::CapsuleStyle::led, app::CapsuleStyle::dot,
                                    app::CapsuleStyle::sequencer};

QColor desktopColor(bool dark)
{
    return design::Theme::canvas.resolve(dark ? design::Appearance::dark : design::Appearance::light);
}

// Speech-like levels, so that the meters show a shape.
void speak(CapsuleRig &rig)
{
    for (int i = 0; i < 28; ++i) {
        const float level = float(0.15 + 0.5 * std::abs(std::sin(i * 0.55)) * (0.6 + 0.4 * std::sin(i * 1.7)));
        rig.mic->deliver(std::vector<float>(160, 0.01f), level);
        QCoreApplication::processEvents();
    }
}

void prepare(CapsuleRig &rig, app::CapsuleStyle style, const Row &row)
{
    rig.autoSpeak = row.phase != Reach::recording;
    rig.settings.setCapsuleStyle(style);
    rig.processedText = QStringLiteral("明天下午三點喺會議室開會，記得帶埋上次嘅報告。");
    reach(rig, row.phase, QStringLiteral("未有可用的語音模型，請先到設定下載"));
    if (row.phase == Reach::recording) {
        speak(rig);
        rig.clock->advance(65);
    }
}

QImage sheet(bool dark)
{
    constexpr int cellW = 440, cellH = 80, labelW = 130, scale = 2;
    QImage image(QSize(labelW + 4 * cellW, std::size(rows) * cellH) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(desktopColor(dark));
    QPainter painter(&image);
    painter.setPen(design::Theme::ink.resolve(dark ? design::Appearance::dark : design::Appearance::light));
    painter.setFont(design::Theme::font(design::Face::medium, 12));
    for (int r = 0; r < int(std::size(rows)); ++r) {
        painter.drawText(QRect(8, r * cellH, labelW, cellH), Qt::AlignVCenter, QString::fromLatin1(rows[r].title));
        for (int s = 0; s < 4; ++s) {
            CapsuleRig rig;
            CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
            CapsuleView view(model);
            prepare(rig, styles[s], rows[r]);
            model.setHovering(rows[r].hovering);
            for (ElapsedClock *clock : view.findChildren<ElapsedClock *>())
                clock->refresh();
            view.render(&painter, QPoint(labelW + s * cellW, r * cellH - 15), QRegion(), QWidget::DrawChildren);
        }
    }
    return image;
}

// The real panel on this display, over a window of the desktop's colour.
QImage screen(bool dark)
{
    QWidget desktop;
    desktop.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, desktopColor(dark));
    desktop.setPalette(palette);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    QImage result(QSize(440 * 4, 110 * 3), QImage::Format_RGB32);
    QPainter painter(&result);
    const Reach phases[] = {Reach::idle, Reach::recording, Reach::done};
    for (int p = 0; p < 3; ++p) {
        for (int s = 0; s < 4; ++s) {
            CapsuleRig rig;
            rig.settings.setFloatingAlwaysVisible(true);
            RecordingIndicator indicator(*rig.controller, rig.settings, CapsuleDesktop::system(),
                                         std::make_unique<platform::FakePermissionProbe>());
            prepare(rig, styles[s], Row{"", phases[p], false});
            QWidget *panel = indicator.panel();
            for (ElapsedClock *clock : panel->findChildren<ElapsedClock *>())
                clock->refresh();
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, indicator.origin().x(),
                                                                             indicator.origin().y(), 440, 110);
            painter.drawPixmap(s * 440, p * 110, shot);
            panel->hide();
        }
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    design::Theme::registerBundledFonts();
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("capsule-shots"));
    QDir().mkpath(folder.path());
    for (const bool dark : {false, true}) {
        const QString name = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString sheetPath = folder.filePath(u"capsule-" + name + u".png");
        const QString screenPath = folder.filePath(u"screen-" + name + u".png");
        const QImage whole = sheet(dark);
        // Each half again at full size, two styles side by side, to look at closely.
        const int half = (whole.width() + 130 * 2) / 2;
        const QImage left = whole.copy(0, 0, half, whole.height());
        const QImage right = whole.copy(whole.width() - half, 0, half, whole.height());
        if (!whole.save(sheetPath) || !left.save(folder.filePath(u"capsule-" + name + u"-module-led.png"))
            || !right.save(folder.filePath(u"capsule-" + name + u"-dot-sequencer.png"))
            || !screen(dark).save(screenPath))
            return 1;
        std::printf("%s\n%s\n", qPrintable(sheetPath), qPrintable(screenPath));
    }
    return 0;
}
