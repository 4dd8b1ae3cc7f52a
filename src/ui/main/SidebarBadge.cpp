/*
 * Maps a section and a snapshot of the app's state to at most one badge, keeping no state itself.
 * Recording sections look at a recorder's phase, job sections at the number of unfinished jobs.
 */
#include "ui/main/SidebarBadge.h"

namespace qelo::ui {

using store::TranscriptKind;

namespace {

std::optional<SidebarBadge> recordingBadge(const RecorderPhase &phase)
{
    // Other phases, finishing included, give no badge.
    if (phase.kind == RecorderPhase::Kind::recording)
        return SidebarBadge::recording();
    return std::nullopt;
}

std::optional<SidebarBadge> countBadge(const QList<LibraryJob> &jobs, TranscriptKind kind)
{
    // Zero becomes no badge at all, which keeps the count of a jobs badge at 1 or more.
    if (const int n = unfinishedJobCount(jobs, kind); n > 0)
        return SidebarBadge::jobs(n);
    return std::nullopt;
}

} // namespace

std::optional<SidebarBadge> sidebarBadge(MainSection section, const SidebarInputs &inputs)
{
    switch (section) {
    case MainSection::record: return recordingBadge(inputs.memoPhase);
    case MainSection::files: return countBadge(inputs.jobs, TranscriptKind::file);
    case MainSection::subtitles: return countBadge(inputs.jobs, TranscriptKind::subtitle);
    case MainSection::meetings: return recordingBadge(inputs.meetingPhase);
    case MainSection::history:
    case MainSection::vocabulary: return std::nullopt;
    case MainSection::settings:
        if (!inputs.accessibilityGranted)
            return SidebarBadge::attention();
        return std::nullopt;
    }
    // Reached only if the value is none of the listed sections.
    return std::nullopt;
}

} // namespace qelo::ui
