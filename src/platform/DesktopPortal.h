#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace qelo::platform {

// The desktop portal service and the object that carries its interfaces.
inline constexpr auto portalService = "org.freedesktop.portal.Desktop";
inline constexpr auto portalPath = "/org/freedesktop/portal/desktop";
inline constexpr auto portalSessionInterface = "org.freedesktop.portal.Session";

// One shortcut of the GlobalShortcuts portal, as it travels (D-Bus type "(sa{sv})").
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};
using PortalShortcuts = QList<PortalShortcut>;

inline QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Registers the portal types with Qt D-Bus; safe to call more than once.
void registerPortalTypes();

// The answer of a portal request: 0 success, 1 cancelled by the user, 2 ended otherwise (also: no portal).
struct PortalResponse
{
    uint code = 2;
    QVariantMap results;

    bool succeeded() const { return code == 0; }
};

// Calls a portal method that answers through a Request object and hands its response to `done` on the
// thread of `context`, unless `context` is gone by then. `arguments` end with the method's options, to which
// the request's handle token is added.
void callPortal(const QDBusConnection &bus, const QString &interface, const QString &method,
                QVariantList arguments, QObject *context, std::function<void(PortalResponse)> done);

// A session handle from a portal's results: an object path or, as some portals send it, a string.
QString sessionHandleOf(const QVariantMap &results);

// Calls `handler` with every matching signal while `owner` lives.
void connectPortalSignal(const QDBusConnection &bus, const QString &path, const QString &interface,
                         const QString &name, QObject *owner, std::function<void(const QDBusMessage &)> handler);

// A unique token for a portal request or session.
QString portalToken();

} // namespace qelo::platform

Q_DECLARE_METATYPE(qelo::platform::PortalShortcut)
