/*
 * Computes the timeline's geometry from a viewport, band heights and the cue or peak data, keeping
 * no state between calls. Times become x positions through the viewport, and cueBlocks first
 * narrows the list with cuesNear, then places blocks with cueBlockRect. That search is binary, so
 * cues must be sorted by start, and the longest length passed in must not be shorter than a real
 * cue or visible blocks can go missing.
 */
#include "ui/subtitles/TimelineLayout.h"

#include "common/TimeText.h"

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

double tickInterval(double scale)
{
    static constexpr double ladder[] = {0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};
    // At scale 60 the target is 1.5 s, so the step is 2 s and ticks lie 120 points apart. Below
    // 0.05 points per second even 1800 s is too short and an hour is used.
    const double target = 90 / scale;
    for (double step : ladder) {
        if (step >= target)
            return step;
    }
    return 3600;
}

QList<TimelineTick> timelineTicks(const TimelineViewport &view)
{
    QList<TimelineTick> ticks;
    // Written as a negation so that a NaN scale is refused along with zero and negative ones.
    if (!(view.scale > 0))
        return ticks;
    const double step = tickInterval(view.scale);
    const double last = view.end();
    // Counts whole steps and multiplies, so rounding errors do not add up along the ruler. With
    // the view starting at 3 s and a 2 s step, the first tick is at 2 s, left of the canvas.
    for (double k = std::floor(view.start / step);; ++k) {
        const double t = k * step;
        if (t > last)
            break;
        if (t >= 0)
            ticks.append({t, view.xAt(t), common::clockText(t)});
    }
    return ticks;
}

QList<QRectF> waveformBars(const QByteArray &peaks, const TimelineViewport &view, double canvasWidth,
                           const TimelineBands &bands)
{
    QList<QRectF> bars;
    const qsizetype n = peaks.size();
    if (n == 0 || !(view.scale > 0))
        return bars;
    const double middle = bands.ruler + bands.wave / 2;
    const double largest = bands.wave * 0.5 - 3;
    // Peaks are read as unsigned bytes; where char is signed, levels above 127 would otherwise
    // turn negative.
    const auto *levels = reinterpret_cast<const uchar *>(peaks.constData());
    bars.reserve(qsizetype(canvasWidth / 2) + 1);
    for (double x = 0; x < canvasWidth; x += 2) {
        // The array holds 100 peaks per second. At scale 60 from time 0, the first bar covers
        // peaks 0 to 2 and the second 3 to 5, each starting where the previous one stopped.
        const double first = std::floor(view.timeAt(x) * 100);
        const double next = std::floor(view.timeAt(x + 2) * 100);
        // Checked while still a double, so an out-of-range or NaN position never reaches the
        // integer conversion.
        if (!(first >= 0 && first < double(n)))
            continue;
        const auto i = qsizetype(first);
        // Takes at least one peak: above 200 points per second neighbouring bars can fall on the
        // same one and would otherwise be empty.
        const qsizetype j = std::min(n, std::max(qsizetype(std::clamp(next, 0.0, double(n))), i + 1));
        uchar peak = 0;
        for (qsizetype k = i; k < j; ++k)
            peak = std::max(peak, levels[k]);
        const double half = std::max(largest * peak / 255.0, 0.5);
        bars.append(QRectF(x, middle - half, 1.2, 2 * half));
    }
    return bars;
}

QRectF cueBlockRect(const store::TranscriptSegment &cue, const TimelineViewport &view, double canvasHeight,
                    const TimelineBands &bands)
{
    const double top = bands.cueTop();
    // Very short cues stay visible at 2 points wide, so a block may reach past its cue's end.
    return QRectF(view.xAt(cue.start), top, std::max((cue.end - cue.start) * view.scale, 2.0),
                  canvasHeight - top - 8);
}

QList<CueBlock> cueBlocks(const qelo::subtitles::CueList &cues, std::optional<QUuid> selection,
                          const TimelineViewport &view, double canvasHeight, const TimelineBands &bands,
                          double longestCue)
{
    QList<CueBlock> blocks;
    const double last = view.end();
    const double height = canvasHeight - bands.cueTop() - 8;
    const auto [first, stop] = cuesNear(cues, view.start, last, longestCue);
    for (auto it = cues.begin() + first; it != cues.begin() + stop; ++it) {
        const store::TranscriptSegment &cue = *it;
        // cuesNear limits only the starts. With a longest cue of 10 s and a view from 20 s, a cue
        // from 12 to 14 s is in the range but already over.
        if (!(cue.end >= view.start))
            continue;
        CueBlock block;
        block.index = it - cues.begin();
        block.selected = selection && cue.id == *selection;
        block.rect = cueBlockRect(cue, view, canvasHeight, bands);
        block.showsText = block.rect.width() > 18;
        block.showsTranslation = block.showsText && cue.translation && !cue.translation->isEmpty() && height > 34;
        blocks.append(block);
    }
    return blocks;
}

std::pair<qsizetype, qsizetype> cuesNear(const qelo::subtitles::CueList &cues, double from, double to,
                                         double longestCue)
{
    // A cue that starts more than the longest cue's length before `from` ends before it too; a microsecond
    // more keeps a cue whose length rounds to the longest.
    const double earliest = from - longestCue - 1e-6;
    // With an infinite longest length the bound is minus infinity, so the range begins at the
    // first cue.
    const auto first = std::partition_point(cues.begin(), cues.end(),
                                            [earliest](const store::TranscriptSegment &cue) { return cue.start < earliest; });
    const auto stop = std::partition_point(first, cues.end(),
                                           [to](const store::TranscriptSegment &cue) { return cue.start <= to; });
    return {first - cues.begin(), stop - cues.begin()};
}

double longestCueLength(const qelo::subtitles::CueList &cues)
{
    double longest = 0;
    for (const store::TranscriptSegment &cue : cues)
        longest = std::max(longest, cue.end - cue.start);
    return longest;
}

std::pair<QRectF, QRectF> cueHandles(const QRectF &block)
{
    // Centres the 18-point handles vertically; both sit 1.5 points inside the block's edges.
    const double y = block.center().y() - 9;
    return {QRectF(block.left() + 1.5, y, 2, 18), QRectF(block.right() - 3.5, y, 2, 18)};
}

std::optional<double> playheadX(double currentTime, const TimelineViewport &view, double canvasWidth)
{
    const double x = view.xAt(currentTime);
    if (x >= -2 && x <= canvasWidth + 2)
        return x;
    return std::nullopt;
}

} // namespace qelo::ui::subtitles
