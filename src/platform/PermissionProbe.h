#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace qelo::platform {

// What the desktop allows the program, asked afresh at every call.
class PermissionProbe
{
public:
    enum class Microphone {
        notDetermined, // not asked yet
        denied,        // no capture device, or the device does not open
        granted,       // a capture device exists and opens
    };

    virtual ~PermissionProbe() = default;

    // Opens the capture device and closes it again, which can take a while: called away from the window's thread,
    // the same thread every time.
    virtual Microphone microphone() = 0;
    // Calls `changed` on the calling thread whenever capture devices come, go or change; asked on the thread
    // microphone() is.
    virtual void watchMicrophones(std::function<void()> changed) = 0;
    // Whether keys can be watched and typed into other programs through the X server: an X11 session with the
    // XTest and XInput2 extensions. A Wayland session answers false (its portals are asked elsewhere).
    virtual bool canSynthesizeInput() = 0;
    // Starts the desktop's sound settings tool; false when none is installed or it does not start.
    virtual bool openSoundSettings() = 0;
};

std::unique_ptr<PermissionProbe> createSystemPermissionProbe();

} // namespace qelo::platform
