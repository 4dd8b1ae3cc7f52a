#pragma once

#include "design/Toggles.h"

#include <functional>

// Switches bound to a setting.
namespace qelo::ui::settings::parts {

// A switch that shows `value` and calls `write` when the user flips it.
design::QelSwitch *settingSwitch(bool value, std::function<void(bool)> write);
// Sets a switch without telling its listeners.
void setSilently(QAbstractButton *button, bool checked);

} // namespace qelo::ui::settings::parts
