#pragma once

#include "ui/main/LibraryJobs.h"
#include "ui/main/MainSection.h"

#include <optional>

// The badges beside the sidebar's sections.
namespace qelo::ui {

struct SidebarBadge
{
    enum class Kind { count, recording, attention };

    Kind kind = Kind::count;
    int count = 0; // at least 1 for `count`

    static SidebarBadge jobs(int n) { return {Kind::count, n}; }
    static SidebarBadge recording() { return {Kind::recording, 0}; }
    static SidebarBadge attention() { return {Kind::attention, 0}; }

    friend bool operator==(const SidebarBadge &, const SidebarBadge &) = default;
};

// Everything the badges are computed from; all of it observed, so a change recomputes them.
struct SidebarInputs
{
    RecorderPhase memoPhase = {};
    RecorderPhase meetingPhase = {};
    QList<LibraryJob> jobs = {};
    bool accessibilityGranted = false;
};

std::optional<SidebarBadge> sidebarBadge(MainSection section, const SidebarInputs &inputs);

} // namespace qelo::ui
