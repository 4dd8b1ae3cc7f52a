/*
 * Switches the five cue commands together by whether there is a selection; undo and redo each
 * follow their own flag.
 */
#include "ui/subtitles/CommandBarState.h"



namespace qelo::ui::subtitles {

CommandBarState commandBarState(bool hasSelection, bool canUndo, bool canRedo)
{
    CommandBarState state;
    state.split = state.merge = state.remove = state.setStart = state.setEnd = hasSelection;
    state.undo = canUndo;
    state.redo = canRedo;
    return state;
}

} // namespace qelo::ui::subtitles
