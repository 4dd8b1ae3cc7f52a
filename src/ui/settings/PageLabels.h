#pragma once

#include "design/LayoutPieces.h"

// The text styles of the settings pages, the onboarding window and the tray popover.
namespace qelo::ui::settings::parts {

// Text in the page styles.
design::RoleLabel *titleText(const QString &text);
design::RoleLabel *detailText(const QString &text);
design::RoleLabel *errorText(const QString &text);
design::RoleLabel *bodyText(const QString &text);
// Upper-case small labels above groups of the popover and the About page.
design::RoleLabel *sectionLabel(const QString &text);
// A keycap showing a hotkey.
design::RoleLabel *keycap(const QString &text, double fontSize, int height);

} // namespace qelo::ui::settings::parts
