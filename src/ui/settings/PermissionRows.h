#pragma once

#include "app/AppNotifications.h"
#include "services/Permissions.h"

// Permission states as the settings pane and the Permissions page show them.
namespace qelo::ui::settings {

using app::SettingsSection;

// The red dot of the permissions row: accessibility not granted, whatever the microphone.
bool showsPermissionDot(SettingsSection section, services::Permissions::State accessibility);

bool permissionGranted(services::Permissions::State state);

} // namespace qelo::ui::settings
