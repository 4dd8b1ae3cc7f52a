#include "program/TrayIcon.h"

#include "ui/settings/SettingsDecisions.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>

namespace qelo::program {

TrayImage trayImageFor(const Activity &activity)
{
    if (activity.dictationRecording || activity.meetingRecording)
        return TrayImage::recording;
    if (activity.dictationTranscribing)
        return TrayImage::transcribing;
    return TrayImage::brandMark;
}

namespace {

// Five bars of the mark in a 22 × 13 cell, each a rounded rectangle.
void drawPlaceholderMark(QPainter &painter, const QRectF &rect, const QColor &colour)
{
    static constexpr double heights[] = {0.45, 0.8, 1.0, 0.65, 0.35};
    const double barWidth = rect.width() / 9;
    const double radius = rect.width() * 5 / 263;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int i = 0; i < 5; ++i) {
        const double height = rect.height() * heights[i];
        const QRectF bar(rect.left() + barWidth * (2 * i), rect.center().y() - height / 2, barWidth, height);
        painter.drawRoundedRect(bar, radius, radius);
    }
}

void drawPlaceholderCircle(QPainter &painter, const QRectF &rect, const QColor &colour, TrayImage image)
{
    const QRectF circle = rect.adjusted(1, 1, -1, -1);
    painter.setPen(QPen(colour, 1.6));
    if (image == TrayImage::recording) {
        painter.setBrush(colour);
        painter.drawEllipse(circle);
        // The waveform is cut out of the disc, so the panel shows through whatever its colour.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
        const double step = circle.width() / 5;
        static constexpr double heights[] = {0.3, 0.55, 0.3};
        for (int i = 0; i < 3; ++i) {
            const double x = circle.center().x() + step * (i - 1);
            const double half = circle.height() * heights[i] / 2;
            painter.drawLine(QPointF(x, circle.center().y() - half), QPointF(x, circle.center().y() + half));
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const double dot = circle.width() / 10;
    for (int i = -1; i <= 1; ++i)
        painter.drawEllipse(circle.center() + QPointF(i * dot * 2.6, 0), dot, dot);
}

} // namespace

QIcon placeholderTrayIcon(TrayImage image, bool darkPanel)
{
    const QColor colour = darkPanel ? QColor(Qt::white) : QColor(Qt::black);
    QIcon icon;
    for (const int scale : {1, 2}) {
        const QSize size = image == TrayImage::brandMark ? QSize(22, 13) : QSize(16, 16);
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF rect(QPointF(0, 0), QSizeF(size));
        if (image == TrayImage::brandMark)
            drawPlaceholderMark(painter, rect, colour);
        else
            drawPlaceholderCircle(painter, rect, colour, image);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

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
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
            return;
        if (m_popover)
            togglePopover();
        else
            m_actions.openMainWindow();
    });
    if (auto *hints = QGuiApplication::styleHints())
        connect(hints, &QStyleHints::colorSchemeChanged, this, &TrayIcon::updateIcon);
    updateIcon();
}

void TrayIcon::setActivity(const Activity &activity)
{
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
    const QRect iconGeometry = m_icon.geometry();
    const QPoint cursor = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(iconGeometry.isValid() ? iconGeometry.center() : cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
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
    m_icon.setIcon(placeholderTrayIcon(image(), darkPanel));
}

} // namespace qelo::program
