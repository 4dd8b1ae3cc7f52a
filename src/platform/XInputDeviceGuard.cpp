/*
 * Installs an application-wide native event filter that drops XInput device change notices unless
 * the device is a master or is attached to a master Qt lists. The installer finds Qt's display and
 * the extension's opcode, and the filter uses both to recognise a notice and query its source
 * device.
 */
#include "platform/XInputDeviceGuard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QInputDevice>

#include <X11/Xlib.h>
#include <X11/extensions/XI2proto.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>

#include <algorithm>

namespace qelo::platform {

namespace {

// Names the filter object, so that a second call finds the first one and installs nothing.
constexpr const char *guardName = "qelo-input-device-guard";

// A child of the application, so that it is taken out of the event dispatcher while both still exist.
class DeviceChangeFilter final : public QObject, public QAbstractNativeEventFilter
{
public:
    DeviceChangeFilter(Display *display, int xinputOpcode, QObject *application)
        : QObject(application), m_display(display), m_opcode(xinputOpcode)
    {
        setObjectName(QLatin1StringView(guardName));
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client, so it is masked off: 0xa3 becomes 0x23,
        // the generic event type.
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto *change = reinterpret_cast<const xXIDeviceChangedEvent *>(event);
        // Generic events are shared by extensions, so the opcode is checked before the event type
        // means anything. Notices with another reason, such as a switch of slave, pass through.
        if (change->extension != m_opcode || change->evtype != XI_DeviceChanged || change->reason != XIDeviceChange)
            return false;
        return !attachedToKnownMaster(change->sourceid);
    }

private:
    // Whether the device is a master, or a slave attached to a master Qt has set up.
    bool attachedToKnownMaster(int deviceId) const
    {
        int count = 0;
        XIDeviceInfo *info = XIQueryDevice(m_display, deviceId, &count);
        // Without an answer the device counts as unattached, so its notice is dropped.
        if (!info)
            return false;
        bool known = false;
        if (count > 0) {
            const XIDeviceInfo &device = info[0];
            if (device.use == XIMasterPointer || device.use == XIMasterKeyboard) {
                known = true;
            } else if (device.use == XISlavePointer || device.use == XISlaveKeyboard) {
                // For a slave, `attachment` is its master's id: a slave attached to master 2
                // passes only if Qt lists a device with system id 2. A floating device matches
                // neither branch and stays unknown.
                const QList<const QInputDevice *> devices = QInputDevice::devices();
                known = std::ranges::any_of(devices, [&](const QInputDevice *d) {
                    return d->systemId() == device.attachment;
                });
            }
        }
        XIFreeDeviceInfo(info);
        return known;
    }

    Display *m_display;
    int m_opcode;
};

} // namespace

void guardInputDeviceChanges()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || qGuiApp->findChild<QObject *>(QLatin1StringView(guardName), Qt::FindDirectChildrenOnly))
        return;
    int opcode = 0, event = 0, error = 0;
    // The server assigns the opcode at run time, so it has to be asked for; without the extension
    // no filter is needed.
    if (!XQueryExtension(x11->display(), "XInputExtension", &opcode, &event, &error))
        return;
    qGuiApp->installNativeEventFilter(new DeviceChangeFilter(x11->display(), opcode, qGuiApp));
}

} // namespace qelo::platform
