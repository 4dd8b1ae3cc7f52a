#pragma once

#include <QUuid>

#include <optional>

// Moving through the cues: stepping the selection, seeking, and keeping the playing or selected row in view.
namespace qelo::ui::subtitles {

// Up and Down: the index to select, or none at either end; without a selection, the first cue.
std::optional<qsizetype> stepSelectionTarget(std::optional<qsizetype> index, int step, qsizetype count);
// Left and Right: five seconds back or forward, within the media.
double seekFiveTarget(double currentTime, double duration, double delta);

// Playback keeps the playing row centred only while playing and no field is edited; a new selection is
// revealed unless a field is edited.
bool shouldFollowPlayingCue(std::optional<QUuid> playing, bool isPlaying, bool editingField);
bool shouldRevealSelection(std::optional<QUuid> selection, bool editingField);

// Reports the cue under the playhead once at first and then only when it changes.
class PlayingCueTracker
{
public:
    // True when `cue` must be reported.
    bool update(std::optional<QUuid> cue);

private:
    bool m_reported = false;
    std::optional<QUuid> m_last;
};

} // namespace qelo::ui::subtitles
