#pragma once



// When the editor saves after edits.
namespace qelo::ui::subtitles {

// How long after an edit at `now` to save, in milliseconds: `quietMs` after the last edit, but never later than
// `longestUnsavedSeconds` after the first edit not yet saved (`firstUnsaved`), so that steady typing is saved too.
int nextSaveDelayMs(double now, double firstUnsaved, int quietMs, double longestUnsavedSeconds);

} // namespace qelo::ui::subtitles
