#pragma once

#include "services/Permissions.h"

#include <QString>

// The Dictation page's rows about how the hotkey reaches the program.
namespace qelo::ui::settings {

// The row under the hotkey that tells how the desktop delivers it, where that is not the X server.
struct DesktopShortcutRow
{
    bool visible = false;
    QString detail;
    bool offersChange = false; // the desktop's own dialog for the key can be opened
};
DesktopShortcutRow desktopShortcutRow(platform::HotkeyRoad road, platform::DisplayServer session,
                                      const QString &trigger, bool canChange);
// Escape cancels a recording only where the X server's keyboard grab takes it; a desktop's shortcuts portal or a
// bound command never hears it.
bool escapeCancelsRecording(platform::HotkeyRoad road);

} // namespace qelo::ui::settings
