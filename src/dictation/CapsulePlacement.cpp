/*
 * Decides where the capsule's panel goes on a set of screens, and turns a place on a screen into a
 * position that can be saved. origin() and positionFor() are inverses apart from rounding and
 * clamping: one reads fractions of the available area, the other writes them. Both name the screen
 * by screenNumber().
 */
#include "dictation/CapsulePlacement.h"

#include <QtMath>

namespace qelo::dictation {

quint32 screenNumber(const QString &name)
{
    if (name.isEmpty())
        return 0;
    // FNV-1a over the UTF-8 name: Qt's own hashes are seeded per process.
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // Through quint8, since a signed char above 127 would be widened with its sign and change
        // the hash between platforms.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // 0 is kept for a screen without a name, so a name that hashes to 0 gets 1.
    return hash == 0 ? 1 : hash;
}

bool shouldShowCapsule(bool alwaysVisible, bool showIndicator, bool dictationIdle)
{
    if (alwaysVisible)
        return true;
    if (dictationIdle)
        return false;
    return showIndicator;
}

CapsulePlacement::CapsulePlacement(QList<CapsuleScreen> screens, qsizetype primary)
    : m_screens(std::move(screens))
    , m_primary(primary)
{
}

const CapsuleScreen *CapsulePlacement::screenAt(QPoint point) const
{
    for (const CapsuleScreen &screen : m_screens) {
        if (screen.geometry.contains(point))
            return &screen;
    }
    if (m_primary >= 0 && m_primary < m_screens.size())
        return &m_screens[m_primary];
    return nullptr;
}

QPoint CapsulePlacement::clampedOrigin(QPoint origin) const
{
    const QPoint centre = origin + capsulePanelHalf;
    const CapsuleScreen *screen = screenAt(centre);
    if (!screen)
        return origin;
    // Edges of the area itself (x + width), not QRect's last pixel. The lower bound first: on an area too
    // narrow for both margins the upper bound wins.
    const QRect v = screen->available;
    // On an area 1920 wide starting at 0 the centre stays within 40 to 1880.
    int x = qMax(centre.x(), v.x() + sideMargin);
    x = qMin(x, v.x() + v.width() - sideMargin);
    int y = qMax(centre.y(), v.y() + endMargin);
    y = qMin(y, v.y() + v.height() - endMargin);
    return QPoint(x, y) - capsulePanelHalf;
}

std::optional<QPoint> CapsulePlacement::origin(const std::optional<app::FloatingPosition> &saved, QPoint pointer) const
{
    if (saved) {
        for (const CapsuleScreen &screen : m_screens) {
            if (screenNumber(screen.name) != saved->screenID)
                continue;
            const QRect v = screen.available;
            // y is measured from the bottom edge.
            const QPoint centre(qRound(v.x() + saved->x * v.width()),
                                qRound(v.y() + v.height() - saved->y * v.height()));
            // Clamped again, since the area may have changed since the position was saved.
            return clampedOrigin(centre - capsulePanelHalf);
        }
    }
    const CapsuleScreen *screen = screenAt(pointer);
    if (!screen)
        return std::nullopt;
    const QRect v = screen->available;
    const QPoint centre(v.x() + v.width() / 2, v.y() + v.height() - defaultLift);
    // A lift of 44 already clears the end margin of 20, so clamping changes y only on a very low
    // area.
    return clampedOrigin(centre - capsulePanelHalf);
}

std::optional<app::FloatingPosition> CapsulePlacement::positionFor(QPoint centre) const
{
    for (const CapsuleScreen &screen : m_screens) {
        if (!screen.geometry.contains(centre))
            continue;
        const QRect v = screen.available;
        // An empty area would make the divisions below divide by zero.
        if (v.width() <= 0 || v.height() <= 0)
            return std::nullopt;
        // Fractions of the area, y from the bottom: a centre at (960, 1036) on 1920 × 1080 gives
        // 0.5 and 44 / 1080, about 0.041.
        return app::FloatingPosition{screenNumber(screen.name), double(centre.x() - v.x()) / v.width(),
                                     double(v.y() + v.height() - centre.y()) / v.height()};
    }
    return std::nullopt;
}

} // namespace qelo::dictation
