#pragma once

#include "store/TranscriptSegment.h"
#include "subtitles/CueList.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <limits>
#include <optional>

namespace qelo::ui::subtitles {

// The part of the media the timeline shows: points per second, the time at the left edge, the canvas width.
struct TimelineViewport
{
    double scale = 60;
    double start = 0;
    double width = 600;

    double xAt(double seconds) const { return (seconds - start) * scale; }
    double timeAt(double x) const { return start + x / scale; }
    double end() const { return start + width / scale; }
};

// The timeline's bands: the ruler and the waveform heights, and how far from a cue edge a press grabs it.
struct TimelineBands
{
    double ruler = 22;
    double wave = 36;
    double edgeSlop = 6;

    // The top of the cue band, below the ruler, the waveform and a 4-point gap.
    double cueTop() const { return ruler + wave + 4; }
};

// Seconds between ruler ticks: the first step of the ladder that covers 90 points.
double tickInterval(double scale);

struct TimelineTick
{
    double time = 0;
    double x = 0;
    QString label;

    friend bool operator==(const TimelineTick &, const TimelineTick &) = default;
};

// The ticks over the visible span (one may lie just left of the canvas); none at negative times.
QList<TimelineTick> timelineTicks(const TimelineViewport &view);

// One bar per 2 points of canvas, each the loudest peak under it; none where there are no peaks.
QList<QRectF> waveformBars(const QByteArray &peaks, const TimelineViewport &view, double canvasWidth,
                           const TimelineBands &bands);

struct CueBlock
{
    qsizetype index = 0;
    QRectF rect;
    bool selected = false;
    // Texts fit only in blocks wider than 18 points; the translation also needs a block taller than 34.
    bool showsText = false;
    bool showsTranslation = false;
};

// Where a cue's block lies on the canvas, whether it touches the visible span or not.
QRectF cueBlockRect(const store::TranscriptSegment &cue, const TimelineViewport &view, double canvasHeight,
                    const TimelineBands &bands);
// The blocks of the cues (in start order) that touch the visible span, in list order. When no cue lasts
// longer than `longestCue` seconds, only the cues that start in the span or less than that before it are
// looked at.
QList<CueBlock> cueBlocks(const qelo::subtitles::CueList &cues, std::optional<QUuid> selection,
                          const TimelineViewport &view, double canvasHeight, const TimelineBands &bands,
                          double longestCue = std::numeric_limits<double>::infinity());
// How long the longest of the cues lasts; 0 for none.
double longestCueLength(const qelo::subtitles::CueList &cues);
// The first and one past the last of the cues (in start order) that may touch the time from `from` to `to`
// when none lasts longer than `longestCue`: those that start by `to`, and less than that before `from`.
std::pair<qsizetype, qsizetype> cuesNear(const qelo::subtitles::CueList &cues, double from, double to,
                                         double longestCue);
// The two edge handles of a selected block.
std::pair<QRectF, QRectF> cueHandles(const QRectF &block);

// The playhead's x, or none when it lies more than 2 points outside the canvas.
std::optional<double> playheadX(double currentTime, const TimelineViewport &view, double canvasWidth);

} // namespace qelo::ui::subtitles
