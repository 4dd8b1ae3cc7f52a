#pragma once



// The cue commands of the editor's command bar.
namespace qelo::ui::subtitles {

// Which cue commands answer now.
struct CommandBarState
{
    bool split = false;
    bool merge = false;
    bool remove = false;
    bool setStart = false;
    bool setEnd = false;
    bool undo = false;
    bool redo = false;

    friend bool operator==(const CommandBarState &, const CommandBarState &) = default;
};
CommandBarState commandBarState(bool hasSelection, bool canUndo, bool canRedo);

} // namespace qelo::ui::subtitles
