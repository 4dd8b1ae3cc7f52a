#pragma once

#include "store/Record.h"

#include <QString>

#include <expected>
#include <optional>

namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

namespace qelo::ui::subtitles {

// Makes and stores a subtitle project from a transcript: the source's title, source name and path, length
// and detected language; its own media copy in the recordings folder (hard-linked when the file system
// allows, copied otherwise; none when the source has no media file on disk); the source's segments, without
// translations, re-cut into cues with `maxChars` as the line base and 6 s as the longest cue; the original
// track shown. Answers the saved project, or why the copy or the save failed; after a failure nothing is left
// behind: no record and no media copy.
std::expected<store::Transcript *, QString> makeSubtitleProject(const store::Transcript &source, int maxChars,
                                                                store::StoreContext &context);

// The project the Subtitles page opens next. One for the process; a later hand-over replaces an earlier one.
std::optional<store::RecordId> &pendingProject();
// Answers the pending project and empties the slot.
std::optional<store::RecordId> takePendingProject();

// Hands a project to the Subtitles page and asks the main window, which the callers live in, to show it.
void openSubtitleProject(const store::Transcript &project);

} // namespace qelo::ui::subtitles
