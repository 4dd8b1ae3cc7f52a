#pragma once

#include "app/AppSettings.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace qelo::dictation {

// One screen as the capsule's placement sees it (logical pixels, y growing downwards).
struct CapsuleScreen
{
    QString name;
    QRect geometry;
    QRect available; // without panels and docks
};

// The panel is much larger than the capsule drawn in its middle; placement works with the panel's centre.
inline constexpr QSize capsulePanelSize{440, 110};
inline constexpr QPoint capsulePanelHalf{220, 55};

// A screen's number for the saved position: a stable hash of its name (the output's name, "HDMI-1"), the
// same in every session; 0 for a screen without a name.
quint32 screenNumber(const QString &name);

// Shown while the capsule is to stay on screen, else only during a dictation when the indicator is on.
bool shouldShowCapsule(bool alwaysVisible, bool showIndicator, bool dictationIdle);

// The placement rules over a list of screens in the desktop's order; `primary` indexes the main screen (or
// is out of range when there is none).
class CapsulePlacement
{
public:
    static constexpr int sideMargin = 40;
    static constexpr int endMargin = 20;
    static constexpr int defaultLift = 44;

    CapsulePlacement(QList<CapsuleScreen> screens, qsizetype primary);

    // The first screen whose frame holds `point`, else the main screen.
    const CapsuleScreen *screenAt(QPoint point) const;
    // `origin` moved so that the capsule's centre keeps 40 from the sides and 20 from the top and bottom of
    // its screen's available area; unchanged without any screen.
    QPoint clampedOrigin(QPoint origin) const;
    // Where the panel goes: the saved spot on its screen when that screen is attached, else centred 44 above
    // the bottom of the screen under the pointer. None without any screen.
    std::optional<QPoint> origin(const std::optional<app::FloatingPosition> &saved, QPoint pointer) const;
    // The position to save for a panel whose centre is at `centre`; none when no screen holds it.
    std::optional<app::FloatingPosition> positionFor(QPoint centre) const;

private:
    QList<CapsuleScreen> m_screens;
    qsizetype m_primary;
};

} // namespace qelo::dictation
