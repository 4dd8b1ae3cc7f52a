#pragma once

namespace qelo::design {

// Installs what screen readers hear from the painted controls (idempotent; the controls call it): the switch
// and checkbox (checkable, the switch's value "開"/"關", actions that do nothing while disabled), the choice
// controls (the chosen title as value) and decorative icons (hidden).
void installControlAccessibility();

} // namespace qelo::design
