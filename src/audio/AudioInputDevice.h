#pragma once

#include <QAudioDevice>
#include <QList>
#include <QString>

#include <optional>

namespace qelo::audio {

// An input the user can choose. The UID is what the settings keep; it survives unplugging and restarts.
struct AudioInputDevice
{
    QString uid;
    QString name;

    friend bool operator==(const AudioInputDevice &, const AudioInputDevice &) = default;

    // The system's inputs in the order it lists them; never fails, an unreadable system gives none.
    static QList<AudioInputDevice> allInputDevices();
    // The attached input with this UID, or nothing.
    static std::optional<QAudioDevice> device(const QString &uid);
};

} // namespace qelo::audio
