#pragma once

namespace qelo::platform {

// Keeps Qt's X11 platform from setting up pointing devices whose master it cannot find. When the X server says a
// device it has not met changed, Qt reads the device and, for one it takes for a touchpad (XWayland's relative
// pointer and gesture devices are such), asks the device's master for its seat without checking that there is
// one. A device that is floating when Qt asks (a pointer a Wayland compositor adds to its seat and takes away
// again, a mouse plugged in and out, one that is still being attached) has none, and the program ends with a
// segmentation fault. Those change notices are dropped here: a floating device sends nothing through a master,
// and Qt already knows every device that is attached to one it knows. Does nothing off X11.
void guardInputDeviceChanges();

} // namespace qelo::platform
