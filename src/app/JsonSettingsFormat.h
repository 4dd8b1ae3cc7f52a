#pragma once

#include <QSettings>

namespace qelo::app {

// A QSettings format that keeps the settings file as one JSON object, so booleans, integers, decimals and
// strings read back with the type they were written with. Objects, arrays and null are kept as nested JSON
// (QVariantMap, QVariantList and a null QVariant); integers come back as qlonglong. Registered on first use.
QSettings::Format jsonSettingsFormat();

// The settings file of the running program: QELO/QELO.json under the user's configuration folder
// ($XDG_CONFIG_HOME, ~/.config by default). Created on first use, lives until the process ends.
QSettings &standardSettings();

} // namespace qelo::app
