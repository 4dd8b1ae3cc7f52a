#pragma once

#include "platform/Clipboard.h"

#include <memory>

namespace qelo::platform {

// The Wayland compositor's clipboard, set and read without focus through the compositor's data-control protocol
// (ext-data-control-v1, else the wlroots one) over a Wayland connection of this program's own, beside Qt's X11
// one. The compositor hands it on to its X windows itself. Null where no compositor answers on WAYLAND_DISPLAY
// or it offers no data control (GNOME).
std::unique_ptr<Clipboard> createWaylandClipboard();

} // namespace qelo::platform
