#pragma once

#include <QRect>

namespace qelo::ui {

// Where the main window puts its sidebar and its content card: the sidebar (232 wide, or the 64-wide rail
// below the full sidebar's width) along the left edge, the card in the rest with 8 of canvas at its top,
// right and bottom.
struct MainWindowFrames
{
    bool rail = false;
    QRect sidebar;
    QRect card;
};

MainWindowFrames mainWindowFrames(const QSize &windowSize);

} // namespace qelo::ui
