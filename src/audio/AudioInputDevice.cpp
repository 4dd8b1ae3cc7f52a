/*
 * Lists the system's audio inputs for a chooser and looks one up again by UID. Each call asks Qt
 * afresh, so a device plugged in or removed since the last call is noticed.
 */
#include "audio/AudioInputDevice.h"

#include <QMediaDevices>

namespace qelo::audio {

QList<AudioInputDevice> AudioInputDevice::allInputDevices()
{
    QList<AudioInputDevice> devices;
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        const QString uid = QString::fromUtf8(device.id());
        // Without a UID the choice could not be found again.
        if (uid.isEmpty() || device.description().isEmpty())
            continue;
        devices.append({uid, device.description()});
    }
    return devices;
}

std::optional<QAudioDevice> AudioInputDevice::device(const QString &uid)
{
    for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
        if (QString::fromUtf8(device.id()) == uid)
            return device;
    }
    return std::nullopt;
}

} // namespace qelo::audio
