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

// The desktop portal service as one bus connection sees it. The service knows a program started outside a
// desktop-made scope by the application id it registered (Qt registers the desktop file name when the
// application is made); a service that starts again has forgotten it, so this registers the program again,
// before anything else is asked, and only then tells the portal clients that the service is back.
class PortalPresence : public QObject
{
    Q_OBJECT

public:
    // The one presence of `bus`'s connection.
    static PortalPresence &of(const QDBusConnection &bus);
    // A new service is being told who the program is: nothing else may be asked of it before `appeared`.
    bool isRegistering() const { return m_registering; }

signals:
    // A service (again) owns the portal's name and the program is registered with it.
    void appeared();
    // The service is gone: every session it held is gone with it.
    void vanished();

private:
    explicit PortalPresence(const QDBusConnection &bus);
    void registerApplication();

    QDBusConnection m_bus;
    bool m_registering = false;
};

} // namespace qelo::platform

Q_DECLARE_METATYPE(qelo::platform::PortalShortcut)
