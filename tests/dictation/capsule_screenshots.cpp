// Writes screenshots of the floating capsule in every style and phase, on a light and a dark desktop:
//   capsule_screenshots OUTPUT_FOLDER
// capsule-light.png / capsule-dark.png: contact sheets of the capsule as a compositing desktop shows it
// (blended over the desktop); screen-light.png / screen-dark.png: the real panel on this X display (without a
// compositor: opaque and cut to the capsule) over a desktop-coloured window; motion-light.png / motion-dark.png:
// frames of the capsule's changes at moments of their animations; hotkey-field-light.png /
// hotkey-field-dark.png: the settings' hotkey field in each of its states.
#include "CapsuleRig.h"
#include "dictation/CapsuleView.h"
#include "dictation/HotkeyField.h"
#include "dictation/HotkeyManager.h"
#include "dictation/HotkeyRecorder.h"
#include "platform/FakeKeyboardTap.h"
#include "design/LayoutPieces.h"
#include "design/Theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

#include <cmath>
#include <cstdio>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;

namespace {

// One line of the contact sheet. prepare() reads only the phase; sheet() draws the title and
// applies the hovering itself.
struct Row
{
    // Read with fromLatin1, so characters outside Latin-1 would come out garbled here, unlike
    // Motion::title, which is read as UTF-8.
    const char *title;
    Reach phase;
    // Given to the model after prepare() has reached the phase; screen() passes a value as well,
    // but nothing there reads it.
    bool hovering;
};

// Top to bottom order of the sheet. The image height and the loop both come from std::size(rows),
// so a row can be added here alone.
const Row rows[] = {
    {"idle", Reach::idle, false},          {"idle, hovered", Reach::idle, true},
    {"recording", Reach::recording, false}, {"transcribing", Reach::transcribing, false},
    {"done", Reach::done, false},          {"done, copied only", Reach::doneCopied, false},
    {"failed", Reach::failed, false},      {"loading the model", Reach::preparing, false},
};
// Left to right order of the columns. main() cuts the sheet in the middle and names the halves
// module-led and dot-sequencer, so a new order here needs new file names there. The loops over the
// styles count to a fixed 4.
const app::CapsuleStyle styles[] = {app::CapsuleStyle::module, app::CapsuleStyle::led, app::CapsuleStyle::dot,
                                    app::CapsuleStyle::sequencer};

// The canvas colour stands for the desktop, so the two backgrounds follow the theme.
QColor desktopColor(bool dark)
{
    return design::Theme::canvas.resolve(dark ? design::Appearance::dark : design::Appearance::light);
}

// Speech-like levels, so that the meters show a shape.
void speak(CapsuleRig &rig)
{
    // The last factor stays between 0.2 and 1, so each level lies between 0.15 and 0.65. For i = 0
    // it is 0.15; for i = 1 it is 0.15 + 0.5 × 0.52 × 1.00, about 0.41.
    for (int i = 0; i < 28; ++i) {
        const float level = float(0.15 + 0.5 * std::abs(std::sin(i * 0.55)) * (0.6 + 0.4 * std::sin(i * 1.7)));
        // The level goes in beside the samples, which are the same 160 constants each time. Events
        // run after each delivery, so that work queued by one level is handled before the next
        // arrives.
        rig.mic->deliver(std::vector<float>(160, 0.01f), level);
        QCoreApplication::processEvents();
    }
}

// Brings the rig to the row's phase in the given style. The style and the result text are set
// before reach(), which drives the dictation that uses them. The failure message goes along for
// every phase, though only the failed one is about it.
void prepare(CapsuleRig &rig, app::CapsuleStyle style, const Row &row)
{
    // Off just for the recording rows, where speak() delivers the levels by hand once the phase is
    // reached.
    rig.autoSpeak = row.phase != Reach::recording;
    rig.settings.setCapsuleStyle(style);
    rig.processedText = QStringLiteral("明天下午三點喺會議室開會，記得帶埋上次嘅報告。");
    reach(rig, row.phase, QStringLiteral("未有可用的語音模型，請先到設定下載"));
    if (row.phase == Reach::recording) {
        speak(rig);
        // 65 seconds make the clock read 1:05. The label shows it only after a refresh(), which
        // the callers do.
        rig.clock->advance(65);
    }
}

// Draws each style and phase from a rig of its own, so no cell inherits the phase or settings of
// the one before.
QImage sheet(bool dark)
{
    // Cells are in logical units: 130 + 4 × 440 = 1890 wide and 8 × 80 = 640 high, doubled to 3780
    // × 1280 pixels.
    constexpr int cellW = 440, cellH = 80, labelW = 130, scale = 2;
    QImage image(QSize(labelW + 4 * cellW, std::size(rows) * cellH) * scale, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that all the drawing below can use logical units at
    // double sharpness.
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
            // The view exists before the phase is reached, so it follows the changes as it does in
            // use.
            prepare(rig, styles[s], rows[r]);
            // Comes after prepare(), so the hover applies to the phase the row asks for.
            model.setHovering(rows[r].hovering);
            for (ElapsedClock *clock : view.findChildren<ElapsedClock *>())
                clock->refresh();
            // The view is 110 high in a cell of 80, so it starts (80 − 110) / 2 = −15 above the
            // cell to be centred. Only children are drawn: a window background would paint over
            // the 15 units shared with the neighbouring rows.
            view.render(&painter, QPoint(labelW + s * cellW, r * cellH - 15), QRegion(), QWidget::DrawChildren);
        }
    }
    return image;
}

// The real panel on this display, over a window of the desktop's colour.
QImage screen(bool dark)
{
    // Stands behind the panels, because a grab of the screen takes in whatever lies beneath the
    // capsule's cut-out shape.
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
            // Asks for the capsule while idle too, as idle is one of the three phases grabbed
            // below.
            rig.settings.setFloatingAlwaysVisible(true);
            RecordingIndicator indicator(*rig.controller, rig.settings, CapsuleDesktop::system(),
                                         std::make_unique<platform::FakePermissionProbe>());
            // The title is left empty because nothing is labelled on this image.
            prepare(rig, styles[s], Row{"", phases[p], false});
            QWidget *panel = indicator.panel();
            for (ElapsedClock *clock : panel->findChildren<ElapsedClock *>())
                clock->refresh();
            // Showing, shaping and painting a window take several exchanges with the X server.
            // These passes, each limited to 20 ms, handle them before the grab; without them it
            // could catch the bare desktop.
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Window 0 means the whole screen, so the grab holds the panel together with the
            // desktop window behind it, not the panel's own buffer.
            const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, indicator.origin().x(),
                                                                             indicator.origin().y(), 440, 110);
            painter.drawPixmap(s * 440, p * 110, shot);
            panel->hide();
        }
    }
    return result;
}

// One change of the capsule, shown as frames at moments of its animations.
struct Motion
{
    // Read as UTF-8, since the titles contain arrows.
    const char *title;
    app::CapsuleStyle style;
    // Reached and left to settle before the change, so that only the change itself is in motion.
    Reach from;
    // Gets the rig, the model and the view because a change may come from the controller or
    // settings, from hovering, or from a mouse event.
    std::function<void(CapsuleRig &, CapsuleModel &, CapsuleView &)> change;
};

// Holds every animation of the capsule at `ms` into its run.
void holdAt(CapsuleView &view, int ms)
{
    // Call it right after the change, before events run. Animations that the change did not start
    // are neither running nor paused, so their values stay as they are.
    CapsuleMotion &motion = view.motion();
    for (MotionValue *value : {&motion.frame, &motion.hover, &motion.press, &motion.content, &motion.hint}) {
        QVariantAnimation &animation = value->animation();
        // Paused first, so that real time no longer moves the value while the frame is drawn.
        if (animation.state() == QAbstractAnimation::Running)
            animation.pause();
        // Capped at the duration: at 520 ms, an animation of 200 ms shows its end value.
        if (animation.state() == QAbstractAnimation::Paused)
            animation.setCurrentTime(qMin(ms, animation.duration()));
    }
}

// Rows are changes and columns are moments. Each cell replays its change from the start on a new
// rig and view instead of stepping one animation on, so the frames don't depend on each other or
// on drawing speed.
QImage motionSheet(bool dark)
{
    // Sends the press without a release, so the capsule stays held down in the frame.
    const auto press = [](CapsuleRig &, CapsuleModel &, CapsuleView &view) {
        const QPointF at = QRectF(view.capsuleRect()).center();
        QMouseEvent down(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &down);
    };
    const Motion motions[] = {
        {"led: idle → recording", app::CapsuleStyle::led, Reach::idle,
         [](CapsuleRig &rig, CapsuleModel &, CapsuleView &) { rig.controller->startRecording(); }},
        {"dot: recording → idle", app::CapsuleStyle::dot, Reach::recording,
         [](CapsuleRig &rig, CapsuleModel &, CapsuleView &) { rig.controller->cancel(); }},
        {"dot: hover", app::CapsuleStyle::dot, Reach::idle,
         [](CapsuleRig &, CapsuleModel &model, CapsuleView &) { model.setHovering(true); }},
        {"sequencer: hover", app::CapsuleStyle::sequencer, Reach::idle,
         [](CapsuleRig &, CapsuleModel &model, CapsuleView &) { model.setHovering(true); }},
        {"module: → transcribing", app::CapsuleStyle::module, Reach::recording,
         [](CapsuleRig &rig, CapsuleModel &, CapsuleView &) {
             // Keeps the transcriber from answering, so the capsule stays in the transcribing
             // phase while its frame is taken.
             rig.transcriber.holdAnswer = true;
             rig.clock->advance(1);
             rig.controller->stopAndTranscribe();
         }},
        {"style led → module", app::CapsuleStyle::led, Reach::idle,
         [](CapsuleRig &rig, CapsuleModel &, CapsuleView &) { rig.settings.setCapsuleStyle(app::CapsuleStyle::module); }},
        {"led recording: press", app::CapsuleStyle::led, Reach::recording, press},
    };
    // main() cuts the sheet after the fourth moment, with the label and cell widths repeated there
    // as 180 and 300; change them together.
    const int moments[] = {0, 40, 80, 130, 190, 270, 380, 520};
    constexpr int cellW = 300, cellH = 70, labelW = 180, scale = 2;
    const int columns = int(std::size(moments));
    // One row more than there are motions, for the line of moments at the top.
    QImage image(QSize(labelW + columns * cellW, (std::size(motions) + 1) * cellH) * scale,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(desktopColor(dark));
    QPainter painter(&image);
    painter.setPen(design::Theme::ink.resolve(dark ? design::Appearance::dark : design::Appearance::light));
    painter.setFont(design::Theme::font(design::Face::medium, 12));
    for (int c = 0; c < columns; ++c)
        painter.drawText(QRect(labelW + c * cellW, 0, cellW, cellH), Qt::AlignCenter,
                         QStringLiteral("%1 ms").arg(moments[c]));
    // The changes must really animate here, or there would be no frames between start and end to
    // hold.
    qputenv("QELO_REDUCE_MOTION", "0");
    for (int r = 0; r < int(std::size(motions)); ++r) {
        const Motion &motion = motions[r];
        const int top = (r + 1) * cellH;
        painter.drawText(QRect(8, top, labelW, cellH), Qt::AlignVCenter, QString::fromUtf8(motion.title));
        for (int c = 0; c < columns; ++c) {
            CapsuleRig rig;
            rig.settings.setCapsuleStyle(motion.style);
            CapsuleModel model(*rig.controller, rig.settings, std::make_unique<platform::FakePermissionProbe>());
            CapsuleView view(model);
            view.show();
            [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&view);
            reach(rig, motion.from);
            if (motion.from == Reach::recording)
                speak(rig);
            // Waits for the animations of showing the view and reaching the phase to end.
            // Otherwise holdAt() would catch those as well and mix them into the frame.
            [[maybe_unused]] const bool settled = QTest::qWaitFor([&view] { return !view.motion().running(); });
            motion.change(rig, model, view);
            holdAt(view, moments[c]);
            painter.save();
            // The view is larger than the cell, 440 × 110 against 300 × 70, so it is shifted by
            // −70 and −20 to be centred. The clip keeps its overhang out of the neighbouring
            // cells.
            painter.setClipRect(QRect(labelW + c * cellW, top, cellW, cellH));
            view.render(&painter, QPoint(labelW + c * cellW - 70, top - 20), QRegion(), QWidget::DrawChildren);
            painter.restore();
            view.hide();
        }
    }
    // Holds for the rest of the process: the hotkey fields and the sheets of the next round show
    // settled states.
    qputenv("QELO_REDUCE_MOTION", "1");
    return image;
}

// The hotkey field in each state, on the settings' surface.
QImage hotkeyFields(bool dark)
{
    // The settings live in a temporary file, so setting a hotkey leaves the user's own settings
    // alone.
    QTemporaryDir folder;
    QSettings defaults(folder.filePath(QStringLiteral("settings.json")), app::jsonSettingsFormat());
    app::AppSettings settings(defaults);
    // Must come before the manager is built, which takes the hotkey from the settings at that
    // moment.
    settings.setHotkey(app::Hotkey::modifier(app::ModifierKey::rightOption));
    HotkeyManager hotkeys(std::make_unique<platform::FakeKeyboardTap>(), settings.hotkey());

    QWidget page;
    design::Theme::forceAppearance(&page, dark ? design::Appearance::dark : design::Appearance::light);
    page.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window,
                     design::Theme::surface.resolve(dark ? design::Appearance::dark : design::Appearance::light));
    page.setPalette(palette);
    auto *row = new QHBoxLayout(&page);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(28);
    // The order matters: below, fields 1 to 4 are put into their states by index.
    const char *states[] = {"idle", "hovered", "focused", "listening", "disabled"};
    QList<HotkeyField *> fields;
    for (const char *state : states) {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        auto *label = new design::RoleLabel(design::Theme::inkSecondary, design::Theme::font(design::Face::regular, 12));
        label->setText(QString::fromLatin1(state));
        column->addWidget(label);
        // Each field has its own recorder, so that clicking one to listen leaves the others in
        // their states.
        auto *recorder = new HotkeyRecorder(settings, hotkeys, &page);
        // Made without a parent; the page becomes its parent when the column joins the page's
        // layout, and deletes it.
        auto *field = new HotkeyField(*recorder);
        fields.append(field);
        column->addWidget(field);
        row->addLayout(column);
    }
    page.show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&page);
    page.activateWindow();
    // A made-up enter event gives the hover without moving the real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), fields[1]->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(fields[1], &enter);
    fields[2]->setFocus();
    fields[4]->setEnabled(false);
    const auto settle = [] {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    const int scale = 2;
    QImage image(page.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    page.render(&image);
    // Listening takes the focus: that field is drawn afterwards, over its place.
    fields[3]->click();
    settle();
    QPainter painter(&image);
    // The margin of 8 takes in what is drawn just around the field and stays clear of the
    // neighbours, which are 28 away.
    const QRect listening = fields[3]->geometry().adjusted(-8, -8, 8, 8);
    // Lands at the same place as in the first pass. The page's background is drawn too, so the
    // field's earlier, resting picture is covered.
    page.render(&painter, listening.topLeft(), QRegion(listening));
    painter.end();
    fields[3]->click();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // QELO_SHOTS_LANGUAGE=en: the capsule in the English interface.
    QTranslator english;
    // Installed before any widget exists, so that texts are translated from the start. If the file
    // does not load, the texts stay as they are in the source.
    if (qgetenv("QELO_SHOTS_LANGUAGE") == "en" && english.load(QStringLiteral(":/i18n/qelo_en.qm")))
        QCoreApplication::installTranslator(&english);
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
        // With 3780 pixels, half is 2020: the labels and two columns, 2 × (130 + 880). The right
        // cut starts at 1760, so it also shows the last 260 pixels of the led column before the
        // dot column begins.
        const QImage left = whole.copy(0, 0, half, whole.height());
        const QImage right = whole.copy(whole.width() - half, 0, half, whole.height());
        // The chain stops at the first picture that cannot be saved, and the program ends with 1
        // without drawing the rest.
        if (!whole.save(sheetPath) || !left.save(folder.filePath(u"capsule-" + name + u"-module-led.png"))
            || !right.save(folder.filePath(u"capsule-" + name + u"-dot-sequencer.png"))
            || !screen(dark).save(screenPath))
            return 1;
        const QString motionPath = folder.filePath(u"motion-" + name + u".png");
        const QString fieldPath = folder.filePath(u"hotkey-field-" + name + u".png");
        const QImage motion = motionSheet(dark);
        // The first and last moments again, to look at closely.
        const int firstHalf = (180 + 4 * 300) * 2;
        // firstHalf is 2760 pixels: the titles and the moments 0 to 130 ms. The late picture holds
        // 190 to 520 ms, without titles.
        if (!motion.save(motionPath) || !motion.copy(0, 0, firstHalf, motion.height()).save(folder.filePath(u"motion-" + name + u"-early.png"))
            || !motion.copy(firstHalf, 0, motion.width() - firstHalf, motion.height()).save(folder.filePath(u"motion-" + name + u"-late.png"))
            || !hotkeyFields(dark).save(fieldPath))
            return 1;
        // Printed only when all pictures of this appearance are saved; the cut-out halves are not
        // listed.
        std::printf("%s\n%s\n%s\n%s\n", qPrintable(sheetPath), qPrintable(screenPath), qPrintable(motionPath),
                    qPrintable(fieldPath));
    }
    return 0;
}
