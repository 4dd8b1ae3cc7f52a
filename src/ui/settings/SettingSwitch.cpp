/*
 * Builds switches that pass each toggle to a callback, and sets them without running it; the
 * starting value is set before connecting, so building one writes nothing.
 */
#include "ui/settings/SettingSwitch.h"

#include <QSignalBlocker>

namespace qelo::ui::settings::parts {

using namespace design;

QelSwitch *settingSwitch(bool value, std::function<void(bool)> write)
{
    auto *toggle = new QelSwitch;
    toggle->setChecked(value);
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, [write = std::move(write)](bool on) { write(on); });
    return toggle;
}

void setSilently(QAbstractButton *button, bool checked)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
}

} // namespace qelo::ui::settings::parts
