/*
 * Shows what the program is doing as a tray icon and turns clicks on it into actions. An Activity
 * is reduced to one TrayImage, painted for the panel's colour, and given to both Qt's tray icon
 * and the program's own bus item. The bus item decides which of the two is seen: once a tray has
 * accepted it, Qt's icon is hidden, and it returns when that tray goes. A click toggles the
 * popover if one is set and otherwise opens the main window.
 */
#include "program/TrayIcon.h"

#include "design/BrandMark.h"
#include "design/Icon.h"
#include "ui/settings/SettingsSections.h"
#include "ui/settings/TrayPopoverState.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>

namespace qelo::program {

// Recording wins over transcribing: a meeting being recorded while a dictation is transcribed
// shows the recording image.
TrayImage trayImageFor(const Activity &activity)
{
    if (activity.dictationRecording || activity.meetingRecording)
        return TrayImage::recording;
    if (activity.dictationTranscribing)
        return TrayImage::transcribing;
    return TrayImage::brandMark;
}

namespace {

constexpr QSize traySize(22, 22);

// The mark's 22 × 13 template, centred on the square and tinted.
void drawMark(QPainter &painter, const QColor &colour, double scale)
{
    const QImage mark = design::markTemplateImage(scale);
    const QSizeF size = mark.deviceIndependentSize();
    // SourceIn keeps the mark's alpha and replaces its colour, so the template's shape stays with
    // its smooth edges. The copy leaves the template untouched.
    QImage tinted = mark;
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), size), colour);
    }
    // Sizes are in points, so the place is the same at both densities: a 22 × 13 mark lands at (0,
    // 4.5).
    painter.drawImage(QPointF((traySize.width() - size.width()) / 2, (traySize.height() - size.height()) / 2),
                      tinted);
}

void drawActivity(QPainter &painter, const QColor &colour, TrayImage image)
{
    const QRectF circle(2, 2, 18, 18);
    // The disc runs from 2 to 20 and the glyph from 5.5 to 16.5, which leaves an 11 point square
    // for it.
    const QRectF glyph = circle.adjusted(3.5, 3.5, -3.5, -3.5);
    painter.setRenderHint(QPainter::Antialiasing);
    if (image == TrayImage::recording) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(circle);
        // The waveform is cut out of the disc, so the panel shows through whatever its colour.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        design::paintIcon(painter, design::Icon::waveform, glyph, Qt::black);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen's 1.5, so the ring's outer edge matches the filled disc.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    design::paintIcon(painter, design::Icon::more, glyph, colour);
}

} // namespace

Activity activityFor(const dictation::DictationController::Phase &dictation,
                     const jobs::MeetingRecorder::Phase &meeting)
{
    using DictationKind = dictation::DictationController::Phase::Kind;
    // Preparing counts as transcribing, so the icon does not fall back to the mark during that
    // phase.
    return {.dictationRecording = dictation.kind == DictationKind::recording,
            .dictationTranscribing =
                dictation.kind == DictationKind::transcribing || dictation.kind == DictationKind::preparing,
            .meetingRecording = meeting.kind == jobs::MeetingRecorder::Phase::Kind::recording};
}

QIcon trayIconImage(TrayImage image, bool darkPanel)
{
    const QColor colour = darkPanel ? QColor(Qt::white) : QColor(Qt::black);
    QIcon icon;
    // Gives 22 and 44 pixel pixmaps under one icon, and Qt picks by the screen's density.
    for (const int scale : {1, 2}) {
        QPixmap pixmap(traySize * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        if (image == TrayImage::brandMark)
            drawMark(painter, colour, scale);
        else
            drawActivity(painter, colour, image);
        // The painter must let go of the pixmap before the icon takes its copy.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Everything is wired before show(), so the first icon shown already has its image, menu and
// tooltip.
TrayIcon::TrayIcon(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
    m_menu.addAction(tr("開啟 QELO"), this, [this] { m_actions.openMainWindow(); });
    m_menu.addAction(tr("設定…"), this, [this] { m_actions.openSettings(); });
    m_menu.addSeparator();
    m_menu.addAction(tr("結束 QELO"), this, [this] { m_actions.quit(); });
    m_icon.setContextMenu(&m_menu);
    m_icon.setToolTip(QStringLiteral("QELO"));
    m_busItem.setToolTip(QStringLiteral("QELO"));
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            onClick();
    });
    connect(&m_busItem, &StatusNotifierItem::activated, this, &TrayIcon::onClick);
    // One icon at a time: a desktop that shows X11 tray icons through its bus tray would show both.
    connect(&m_busItem, &StatusNotifierItem::registeredChanged, this, [this](bool registered) {
        m_icon.setVisible(!registered);
    });
    if (auto *hints = QGuiApplication::styleHints())
        connect(hints, &QStyleHints::colorSchemeChanged, this, &TrayIcon::updateIcon);
    updateIcon();
}

void TrayIcon::show()
{
    m_icon.show();
    // With Qt's icon already on the bus, a second item would appear beside it in the same tray.
    if (!platformIconOnBus())
        m_busItem.start();
}

bool TrayIcon::platformIconOnBus() const
{
    // Qt's item on the bus has a connection of its own, named after the process and the icon's number.
    const QString connection = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    // Looks up an existing connection by its name and opens none; an unknown name gives one that
    // is not connected.
    return QDBusConnection(connection).isConnected();
}

void TrayIcon::onClick()
{
    if (m_popover)
        togglePopover();
    else
        m_actions.openMainWindow();
}

void TrayIcon::setActivity(const Activity &activity)
{
    // An unchanged activity is dropped, so the icon is not painted and sent to the tray again for
    // nothing.
    if (m_activity == activity)
        return;
    m_activity = activity;
    updateIcon();
}

void TrayIcon::setPopover(QWidget *popover)
{
    m_popover = popover;
}

void TrayIcon::togglePopover()
{
    if (!m_popover)
        return;
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    // Some trays do not tell where the icon is; the cursor, which has just clicked it, then stands
    // in for its place.
    const QRect iconGeometry = m_icon.geometry();
    const QPoint cursor = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(iconGeometry.isValid() ? iconGeometry.center() : cursor);
    // The point can lie on no screen, for which screenAt() answers null.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The size must be settled first, as the position is worked out from it.
    m_popover->adjustSize();
    m_popover->move(ui::settings::popoverPosition(iconGeometry, m_popover->size(), screen->availableGeometry(), cursor));
    m_popover->show();
    m_popover->raise();
    m_popover->activateWindow();
}

void TrayIcon::updateIcon()
{
    // Panels follow the desktop's colour scheme; an unknown scheme counts as a dark panel, the common default.
    const bool darkPanel = QGuiApplication::styleHints()->colorScheme() != Qt::ColorScheme::Light;
    // Both get the same image, so a change from one to the other does not alter the picture.
    const QIcon icon = trayIconImage(image(), darkPanel);
    m_icon.setIcon(icon);
    m_busItem.setIcon(icon);
}

} // namespace qelo::program
