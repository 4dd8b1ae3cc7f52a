/*
 * Carries the request and response traffic with the desktop portal over D-Bus. callPortal makes a
 * token, listens on the request path derived from it, sends the call and reports one result,
 * whether that comes from the Response signal or from a failed call. connectPortalSignal uses the
 * same receiver object for lasting subscriptions. PortalPresence watches the service's name on the
 * bus and, when a new owner takes it, registers the application before announcing the service.
 * Handlers depend on the lifetime of the QObject given as owner or context.
 */
#include "platform/DesktopPortal.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QHash>

#include <atomic>
#include <memory>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcPortal, "qelo.portal")

namespace {

// Receives D-Bus signals for a callback; Qt D-Bus connects signals to slots only.
class SignalReceiver : public QObject
{
    Q_OBJECT

public:
    SignalReceiver(std::function<void(const QDBusMessage &)> handler, QObject *parent)
        : QObject(parent), m_handler(std::move(handler))
    {}

    // Lets callPortal set the handler after construction, since that handler needs the receiver's
    // own pointer.
    void setHandler(std::function<void(const QDBusMessage &)> handler) { m_handler = std::move(handler); }

public slots:
    void receive(const QDBusMessage &message)
    {
        if (m_handler)
            m_handler(message);
    }

private:
    std::function<void(const QDBusMessage &)> m_handler;
};

// The path a portal gives the Request of `token` for this connection.
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    // For the bus name ":1.42" and the token "qelo7" the path ends in "request/1_42/qelo7": the
    // colon is dropped and dots become underscores.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

} // namespace

void registerPortalTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<PortalShortcuts>();
        return true;
    }();
    Q_UNUSED(registered);
}

QString portalToken()
{
    // The atomic counter keeps tokens distinct across threads; the first is "qelo1".
    static std::atomic<int> next = 0;
    return QStringLiteral("qelo%1").arg(++next);
}

QString sessionHandleOf(const QVariantMap &results)
{
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

void connectPortalSignal(const QDBusConnection &bus, const QString &path, const QString &interface,
                         const QString &name, QObject *owner, std::function<void(const QDBusMessage &)> handler)
{
    // The receiver is a child of the owner, so destroying the owner also ends the subscription.
    auto *receiver = new SignalReceiver(std::move(handler), owner);
    QDBusConnection(bus).connect(QString::fromLatin1(portalService), path, interface, name, receiver,
                                 SLOT(receive(QDBusMessage)));
}

void callPortal(const QDBusConnection &bus, const QString &interface, const QString &method,
                QVariantList arguments, QObject *context, std::function<void(PortalResponse)> done)
{
    const QString token = portalToken();
    // The last argument is always taken as the options map, so a non-empty list must end with one,
    // even if it is empty.
    QVariantMap options = arguments.isEmpty() ? QVariantMap{} : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);

    // Listens before calling, so that a response sent before the call returns is not missed.
    auto finished = std::make_shared<bool>(false);
    auto *receiver = new SignalReceiver({}, context);
    // Both the response and a call error can lead here. The shared flag is set before done runs,
    // so done is called at most once. The receiver is deleted later because this may be running
    // inside its own slot.
    const auto finish = [finished, receiver, done](PortalResponse response) {
        if (std::exchange(*finished, true))
            return;
        receiver->deleteLater();
        done(std::move(response));
    };
    receiver->setHandler([finish](const QDBusMessage &message) {
        const QList<QVariant> values = message.arguments();
        // A response without both a code and results counts as failed, with the default code 2.
        if (values.size() < 2)
            return finish({});
        finish({values[0].toUInt(), qdbus_cast<QVariantMap>(values[1])});
    });
    QDBusConnection connection(bus);
    connection.connect(QString::fromLatin1(portalService), requestPath(bus, token),
                       QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), receiver,
                       SLOT(receive(QDBusMessage)));

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath), interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), receiver);
    // A successful return only means that the request was accepted; its outcome follows in the
    // Response signal. So only an error finishes here. The watcher is a child of the receiver and
    // goes with it if the context is destroyed.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver, [finish, watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            finish({});
    });
}

PortalPresence &PortalPresence::of(const QDBusConnection &bus)
{
    static QHash<QString, PortalPresence *> presences;
    // A reference into the hash, so the assignment below stores the new object under the
    // connection's name.
    PortalPresence *&presence = presences[bus.name()];
    if (!presence)
        presence = new PortalPresence(bus); // lives as long as the process
    return *presence;
}

PortalPresence::PortalPresence(const QDBusConnection &bus) : m_bus(bus)
{
    auto *watcher = new QDBusServiceWatcher(QString::fromLatin1(portalService), m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    // A first start has no old owner and only registers. A direct handover from one owner to
    // another emits vanished first, so clients can drop old sessions before appeared.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                if (!oldOwner.isEmpty())
                    emit vanished();
                if (!newOwner.isEmpty())
                    registerApplication();
            });
}

void PortalPresence::registerApplication()
{
    const QString appId = QGuiApplication::desktopFileName();
    // Without an id there is nothing to register, so appeared follows at once and isRegistering
    // stays false.
    if (appId.isEmpty()) {
        emit appeared();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath),
                                                       QStringLiteral("org.freedesktop.host.portal.Registry"),
                                                       QStringLiteral("Register"));
    call.setArguments({appId, QVariantMap{}});
    m_registering = true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before appeared is emitted, so a client that checks isRegistering in its handler
        // may go ahead.
        m_registering = false;
        // A program the desktop started in a scope of its own already has its id; either way the sessions go on.
        if (watcher->isError())
            qCInfo(lcPortal, "The desktop portal did not register the program: %s",
                   qUtf8Printable(watcher->error().message()));
        emit appeared();
    });
}

} // namespace qelo::platform

#include "DesktopPortal.moc"
