#pragma once

#include "store/TranscriptSegment.h"
#include "subtitles/SubtitleTrack.h"

#include <optional>

// The subtitle lines drawn over the video.
namespace qelo::ui::subtitles {

using qelo::subtitles::SubtitleLines;
using qelo::subtitles::SubtitleTrack;

// The track the overlay and the exports use: the original while no cue has a translation, whatever the
// stored style says.
SubtitleTrack effectiveTrack(SubtitleTrack stored, bool hasTranslation);

// The lines over the video: the playing cue's, else the selected cue's while paused, else none.
std::optional<SubtitleLines> videoLines(const std::optional<store::TranscriptSegment> &playingCue,
                                        const std::optional<store::TranscriptSegment> &selectedCue,
                                        bool isPlaying, SubtitleTrack track);

} // namespace qelo::ui::subtitles
