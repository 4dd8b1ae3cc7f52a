/*
 * Keeps one flag in step with two desktop settings. The constructor subscribes to the portal's
 * change signal and then asks for both current values without waiting, so the flag starts false
 * and may change once the event loop delivers a reply. Replies and later signals take the same
 * path through unwrap and apply. Both settings write the same flag, so the value applied last
 * wins.
 */
#include "platform/DesktopMotionPreference.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace qelo::platform {

namespace {
constexpr auto portalService = "org.freedesktop.portal.Desktop"_L1;
constexpr auto portalPath = "/org/freedesktop/portal/desktop"_L1;
constexpr auto settingsInterface = "org.freedesktop.portal.Settings"_L1;
constexpr auto gnomeGroup = "org.gnome.desktop.interface"_L1;
constexpr auto gnomeKey = "enable-animations"_L1;
constexpr auto kdeGroup = "org.kde.kdeglobals.KDE"_L1;
constexpr auto kdeKey = "AnimationDurationFactor"_L1;

QVariant unwrap(QVariant value)
{
    // The portal nests the value in one or two variants depending on its version.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}
} // namespace

DesktopMotionPreference &DesktopMotionPreference::instance()
{
    // Created on first use and never deleted, so no destructor runs during static teardown at
    // exit.
    static auto *preference = new DesktopMotionPreference;
    return *preference;
}

DesktopMotionPreference::DesktopMotionPreference()
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribing before reading keeps a change made between the two from being lost.
    bus.connect(portalService, portalPath, settingsInterface, u"SettingChanged"_s, this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readPortal();
}

void DesktopMotionPreference::readPortal()
{
    const std::pair<QLatin1StringView, QLatin1StringView> keys[] = {{gnomeGroup, gnomeKey}, {kdeGroup, kdeKey}};
    for (const auto &[group, key] : keys) {
        auto message = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, u"Read"_s);
        message << QString(group) << QString(key);
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QVariant> reply = *w;
            // A desktop that lacks the key answers with an error, which leaves the flag as it is.
            if (!reply.isError())
                apply(group, key, unwrap(reply.value()));
        });
    }
}

void DesktopMotionPreference::apply(const QString &group, const QString &key, const QVariant &value)
{
    bool reduce = m_reduceMotion;
    // The signal arrives for unrelated settings too, so group, key and type are checked first.
    // With enable-animations, false gives true here; with the KDE factor, 0 gives true and 0.5
    // gives false.
    if (group == gnomeGroup && key == gnomeKey && value.metaType().id() == QMetaType::Bool)
        reduce = !value.toBool();
    else if (group == kdeGroup && key == kdeKey && value.canConvert<double>())
        reduce = value.toDouble() == 0.0;
    else
        return;
    if (reduce == m_reduceMotion)
        return;
    // Stored before the signal goes out, so a handler that calls reduceMotion() reads the new
    // value.
    m_reduceMotion = reduce;
    emit reduceMotionChanged(reduce);
}

void DesktopMotionPreference::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    apply(group, key, unwrap(value.variant()));
}

} // namespace qelo::platform
