/*
 * Decides whether a section shows the permission dot and whether a state counts as granted;
 * checking and denied both count as not granted.
 */
#include "ui/settings/PermissionRows.h"

namespace qelo::ui::settings {

bool showsPermissionDot(SettingsSection section, services::Permissions::State accessibility)
{
    return section == SettingsSection::permissions && accessibility != services::Permissions::State::granted;
}

bool permissionGranted(services::Permissions::State state)
{
    return state == services::Permissions::State::granted;
}

} // namespace qelo::ui::settings
