#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qelo::ui::subtitles {

// Where the picture sits in the video view: the video size (16 : 9 while unknown) fitted into the area,
// centred, aspect kept. Empty when either size has no area.
QRectF fittedVideoRect(std::optional<QSizeF> videoSize, QSizeF area);

// The brand mark shown instead of a picture, for the picture rectangle's width.
double placeholderMarkSize(double rectWidth);

// Sizes of the subtitle lines drawn over the picture rectangle.
struct OverlayMetrics
{
    double primarySize = 0;
    double secondarySize = 0;
    double spacing = 0;
    double sidePadding = 0;
    double bottomPadding = 0;

    friend bool operator==(const OverlayMetrics &, const OverlayMetrics &) = default;
};

OverlayMetrics overlayMetrics(const QRectF &picture);

// The video pane's width in a work area `workWidth` wide, and the height of the video inside a pane of
// `paneSize` for a video of `videoSize` (16 : 9 while unknown).
double videoPaneWidth(double workWidth);
double videoHeightInPane(std::optional<QSizeF> videoSize, QSizeF paneSize);

} // namespace qelo::ui::subtitles
