/*
 * Chooses which cue's text lies over the video and in which track, from the arguments alone.
 */
#include "ui/subtitles/OverlayLines.h"



namespace qelo::ui::subtitles {

SubtitleTrack effectiveTrack(SubtitleTrack stored, bool hasTranslation)
{
    return hasTranslation ? stored : SubtitleTrack::original;
}

std::optional<SubtitleLines> videoLines(const std::optional<store::TranscriptSegment> &playingCue,
                                        const std::optional<store::TranscriptSegment> &selectedCue,
                                        bool isPlaying, SubtitleTrack track)
{
    // With neither cue this refers to an empty optional, hence the test below. A playing cue wins
    // even while paused.
    const std::optional<store::TranscriptSegment> &shown = playingCue ? playingCue : selectedCue;
    if (!shown || (!playingCue && isPlaying))
        return std::nullopt;
    return qelo::subtitles::linesForCue(*shown, track);
}

} // namespace qelo::ui::subtitles
