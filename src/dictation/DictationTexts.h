#pragma once

#include <QString>

namespace qelo::dictation {

// Shown after a dictation that could only be copied: the text waits on the clipboard.
QString copiedHint();
// Shown instead where the clipboard the program reaches is not the one the focused window reads (a Wayland
// session that lets the program set only its X clipboard).
QString copyUnreachableHint();
// Shown where the user would make automatic input possible: on Linux it needs an X11 session (with XTest),
// which no click inside the program can grant.
QString inputSynthesisUnavailableHint();

} // namespace qelo::dictation
