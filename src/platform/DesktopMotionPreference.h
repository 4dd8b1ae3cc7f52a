#pragma once

#include <QObject>
#include <QVariant>

class QDBusVariant;

namespace qelo::platform {

// The desktop's "reduce motion" wish, read from the XDG settings portal (GNOME's "enable-animations",
// KDE's animation speed factor 0) and followed while the program runs. Without a session bus or portal it
// stays false. Main thread only; one per process.
class DesktopMotionPreference : public QObject
{
    Q_OBJECT
public:
    static DesktopMotionPreference &instance();

    bool reduceMotion() const { return m_reduceMotion; }

signals:
    void reduceMotionChanged(bool reduce);

private:
    DesktopMotionPreference();
    void readPortal();
    void apply(const QString &group, const QString &key, const QVariant &value);
    Q_SLOT void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

    bool m_reduceMotion = false;
};

} // namespace qelo::platform
