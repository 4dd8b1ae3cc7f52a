/*
 * Splits a window size into a full-height column on the left and an inset card beside it.
 */
#include "ui/main/MainWindowLayout.h"

#include "ui/main/Navigation.h"

namespace qelo::ui {

namespace {

constexpr int sidebarWidth = 232;
constexpr int railWidth = 64;
constexpr int cardInset = 8;

} // namespace

MainWindowFrames mainWindowFrames(const QSize &windowSize)
{
    MainWindowFrames frames;
    frames.rail = usesRail(windowSize.width());
    const int columnWidth = frames.rail ? railWidth : sidebarWidth;
    frames.sidebar = QRect(0, 0, columnWidth, windowSize.height());
    // At 1200 by 800 the column is 232 wide, so the card starts at 232, 8 and measures 960 by 784.
    frames.card = QRect(columnWidth, cardInset, windowSize.width() - columnWidth - cardInset,
                        windowSize.height() - 2 * cardInset);
    return frames;
}

} // namespace qelo::ui
