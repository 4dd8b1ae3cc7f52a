/*
 * Stateless geometry for the video pane and what is drawn over it. A picture is fitted into its
 * area first, and the resulting rectangle gives the base for the mark and subtitle sizes.
 */
#include "ui/subtitles/VideoLayout.h"

#include <algorithm>

namespace qelo::ui::subtitles {

QRectF fittedVideoRect(std::optional<QSizeF> videoSize, QSizeF area)
{
    const QSizeF video = videoSize.value_or(QSizeF(16, 9));
    // The negated form also catches NaN, which fails each comparison.
    if (!(video.width() > 0 && video.height() > 0 && area.width() > 0 && area.height() > 0))
        return {};
    const double scale = std::min(area.width() / video.width(), area.height() / video.height());
    const double width = video.width() * scale;
    const double height = video.height() * scale;
    return {(area.width() - width) / 2, (area.height() - height) / 2, width, height};
}

double placeholderMarkSize(double rectWidth)
{
    return std::min(rectWidth * 0.18, 72.0);
}

OverlayMetrics overlayMetrics(const QRectF &picture)
{
    OverlayMetrics metrics;
    metrics.primarySize = std::max(picture.height() * 0.056, 9.0);
    metrics.secondarySize = metrics.primarySize * 0.78;
    metrics.spacing = metrics.primarySize * 0.2;
    metrics.sidePadding = picture.width() * 0.05;
    metrics.bottomPadding = picture.height() * 0.06;
    return metrics;
}

double videoPaneWidth(double workWidth)
{
    // The 340 floor is applied last and wins: a work width of 700 gives min(322, 280) = 280,
    // raised to 340.
    return std::max(std::min(workWidth * 0.46, workWidth - 420), 340.0);
}

double videoHeightInPane(std::optional<QSizeF> videoSize, QSizeF paneSize)
{
    double aspect = 16.0 / 9.0;
    if (videoSize)
        aspect = videoSize->width() / std::max(videoSize->height(), 1.0);
    // Reached for a zero or negative width, such as an invalid QSizeF; it keeps the division below
    // valid.
    if (!(aspect > 0))
        aspect = 16.0 / 9.0;
    return std::min(std::max(paneSize.height() - 70, 120.0), paneSize.width() / aspect);
}

} // namespace qelo::ui::subtitles
