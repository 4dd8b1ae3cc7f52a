#pragma once

#include "app/AppNotifications.h"
#include "design/Icon.h"

#include <QString>

#include <optional>
#include <span>

// The sections of the settings pane: their order, stored names, titles and icons.
namespace qelo::ui::settings {

using app::SettingsSection;

std::span<const SettingsSection> allSettingsSections();
QString rawValue(SettingsSection section);
// Exactly the seven raw values; anything else (other case, empty) gives none.
std::optional<SettingsSection> settingsSectionFromRaw(QStringView raw);
QString displayName(SettingsSection section);
design::Icon icon(SettingsSection section);

} // namespace qelo::ui::settings
