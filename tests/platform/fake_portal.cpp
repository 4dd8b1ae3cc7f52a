// A stand-in for the desktop portal on a private session bus: the GlobalShortcuts and RemoteDesktop methods and
// signals the program uses, driven and watched by a test through the org.qelo.FakePortal interface on /control.
//
//   fake_portal [--no-shortcuts] [--no-remote-desktop] [--refuse-typing] [--shortcuts-version N] [--trigger TEXT]
//
// Every call it takes becomes an event line ("bind dictation CTRL+ALT+d", "key 118 1 clipboard=…"), sent as the
// control signal Event and kept for the control method Events. A pressed V key notes what the X clipboard
// holds at that moment.
#include "platform/DesktopPortal.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using qelo::platform::PortalShortcut;
using qelo::platform::PortalShortcuts;

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString remoteInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString controlInterface = QStringLiteral("org.qelo.FakePortal");

// The defaults describe a portal that has both interfaces and a user who consents. main fills the
// fields by position, so their order must match the initialiser there.
struct Options
{
    bool shortcuts = true;
    bool remoteDesktop = true;
    bool refuseTyping = false;
    uint shortcutsVersion = 2;
    // Empty means that each shortcut gets the trigger it asked for.
    QString trigger;
};

// One object serves both the portal's path and /control, and handleMessage chooses the handler by
// interface. The handlers share the session handles, the tokens and the event list. Only the
// latest session of each kind is remembered, and the session named in a call is not compared with
// it.
class FakePortal : public QDBusVirtualObject
{
public:
    FakePortal(QDBusConnection bus, Options options) : m_bus(std::move(bus)), m_options(std::move(options)) {}

    QString introspect(const QString &) const override { return {}; }

    // True means the call has been answered here; false hands it back to QtDBus as not handled. An
    // interface switched off by an option ends in false too, so a client finds it missing.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (interface == u"org.freedesktop.DBus.Properties" && member == u"Get")
            return answerVersion(message);
        if (interface == shortcutsInterface && m_options.shortcuts)
            return handleShortcuts(message, member, arguments);
        if (interface == remoteInterface && m_options.remoteDesktop)
            return handleRemoteDesktop(message, member, arguments);
        if (interface == controlInterface)
            return handleControl(message, member, arguments);
        return false;
    }

private:
    // Answers a Properties.Get with the version of the interface named in the first argument. The
    // property's name is not looked at, so a request for another property gets the version as
    // well.
    bool answerVersion(const QDBusMessage &message)
    {
        const QString interface = message.arguments().value(0).toString();
        if ((interface == shortcutsInterface && m_options.shortcuts)
            || (interface == remoteInterface && m_options.remoteDesktop)) {
            const uint version = interface == shortcutsInterface ? m_options.shortcutsVersion : 2;
            // Get must return a D-Bus variant, hence the QDBusVariant around the number.
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(version))));
        } else {
            m_bus.send(message.createErrorReply(QDBusError::UnknownInterface, QStringLiteral("no such interface")));
        }
        return true;
    }

    bool handleShortcuts(const QDBusMessage &message, const QString &member, const QList<QVariant> &arguments)
    {
        if (member == u"CreateSession") {
            const QString session = createSession(message, arguments.value(0));
            // Kept for Activate, Deactivate and CloseSessions, which name no session themselves.
            m_shortcutSession = session;
            respond(message, arguments.value(0), 0, {{QStringLiteral("session_handle"), session}});
        } else if (member == u"BindShortcuts") {
            // The arguments are session, shortcuts, parent window and options, which is why the
            // request's token is taken from the fourth one below.
            PortalShortcuts shortcuts = qdbus_cast<PortalShortcuts>(arguments.value(1));
            for (PortalShortcut &shortcut : shortcuts) {
                const QString preferred = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                note(QStringLiteral("bind %1 %2").arg(shortcut.id, preferred));
                // The client gets its own list back with the trigger added. With --trigger F9
                // every shortcut is described as F9, whatever it preferred; the event line above
                // still shows the preference.
                shortcut.properties.insert(QStringLiteral("trigger_description"),
                                           m_options.trigger.isEmpty() ? preferred : m_options.trigger);
            }
            respond(message, arguments.value(3), 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
        } else if (member == u"ConfigureShortcuts") {
            note(QStringLiteral("configure"));
            // This call has no Request and no Response, only an empty reply.
            m_bus.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    // A client goes through CreateSession, SelectDevices and Start in turn; the token offered in
    // the second step is judged in the third.
    bool handleRemoteDesktop(const QDBusMessage &message, const QString &member, const QList<QVariant> &arguments)
    {
        if (member == u"CreateSession") {
            const QString session = createSession(message, arguments.value(0));
            m_remoteSession = session;
            respond(message, arguments.value(0), 0, {{QStringLiteral("session_handle"), session}});
        } else if (member == u"SelectDevices") {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(1));
            // An absent token reads as empty and replaces one offered earlier.
            m_offeredToken = options.value(QStringLiteral("restore_token")).toString();
            note(QStringLiteral("select types=%1 persist=%2")
                     .arg(options.value(QStringLiteral("types")).toUInt())
                     .arg(options.value(QStringLiteral("persist_mode")).toUInt()));
            respond(message, arguments.value(1), 0, {});
        } else if (member == u"Start") {
            // Code 1 tells the client that the user declined. This comes before the token check,
            // so a refusal neither uses up an offered token nor issues a new one.
            if (m_options.refuseTyping) {
                note(QStringLiteral("refused"));
                respond(message, arguments.value(2), 1, {});
                return true;
            }
            // A token the portal handed out stands for the user's earlier consent; it is good once.
            const bool remembered = !m_offeredToken.isEmpty() && m_tokens.removeOne(m_offeredToken);
            // The first Start notes "consent" and issues token-1. A session that offers token-1
            // notes "restored" and gets token-2; offering token-1 once more notes "consent" again.
            note(remembered ? QStringLiteral("restored") : QStringLiteral("consent"));
            const QString token = QStringLiteral("token-%1").arg(++m_issued);
            m_tokens.append(token);
            respond(message, arguments.value(2), 0,
                    {{QStringLiteral("devices"), 1u}, {QStringLiteral("restore_token"), token}});
        } else if (member == u"NotifyKeyboardKeysym") {
            const int keysym = arguments.value(2).toInt();
            const uint state = arguments.value(3).toUInt();
            QString line = QStringLiteral("key %1 %2").arg(keysym).arg(state);
            // 0x76 is the keysym of a small v, 118 in the event line, and state 1 is a press. The
            // text is read before the reply goes out, so a caller that owns the clipboard must
            // keep its event loop running meanwhile.
            if (keysym == 0x76 && state == 1)
                line += QStringLiteral(" clipboard=") + QGuiApplication::clipboard()->text();
            note(line);
            m_bus.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    // Carries out a test's order. All orders but Events share the empty reply at the end, which
    // follows any signals the order sent.
    bool handleControl(const QDBusMessage &message, const QString &member, const QList<QVariant> &arguments)
    {
        if (member == u"Activate" || member == u"Deactivate") {
            QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface,
                                                             member == u"Activate" ? QStringLiteral("Activated")
                                                                                   : QStringLiteral("Deactivated"));
            // The order of the values is the portal signal's own: session, shortcut id, time
            // stamp, options. The time stamp is always 0.
            signal << QVariant::fromValue(QDBusObjectPath(m_shortcutSession)) << arguments.value(0).toString()
                   << quint64(0) << QVariantMap{};
            m_bus.send(signal);
        } else if (member == u"CloseSessions") {
            // Closed is sent from the session's own path, and a kind of session that was never
            // created is skipped.
            for (const QString &session : {m_shortcutSession, m_remoteSession}) {
                if (!session.isEmpty())
                    m_bus.send(QDBusMessage::createSignal(session, QStringLiteral("org.freedesktop.portal.Session"),
                                                          QStringLiteral("Closed"))
                               << QVariantMap{});
            }
        } else if (member == u"Vanish") {
            // Only the service name is given up. The process and its /control object stay,
            // reachable by the connection's unique name.
            m_bus.interface()->unregisterService(portalService);
        } else if (member == u"Events") {
            // Returns every line since the start and leaves the list as it is.
            m_bus.send(message.createReply(m_events));
            return true;
        } else {
            return false;
        }
        m_bus.send(message.createReply());
        return true;
    }

    // Builds the handle from the caller's name and token alone, so a client can work out the path
    // before the reply comes. Sender :1.42 with token abc gives a path ending in session/1_42/abc.
    QString createSession(const QDBusMessage &message, const QVariant &options)
    {
        const QString token = qdbus_cast<QVariantMap>(options).value(QStringLiteral("session_handle_token")).toString();
        return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2").arg(senderPart(message), token);
    }

    // Answers the call with its Request's path and sends the Response on it a moment later.
    void respond(const QDBusMessage &message, const QVariant &options, uint code, const QVariantMap &results)
    {
        const QString token = qdbus_cast<QVariantMap>(options).value(QStringLiteral("handle_token")).toString();
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(message), token);
        m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The zero timer sends the Response from the event loop, after the reply with the
        // request's path. The values are captured by copy because the caller's arguments are gone
        // by then.
        QTimer::singleShot(0, [bus = m_bus, request, code, results]() mutable {
            bus.send(QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                QStringLiteral("Response"))
                     << code << results);
        });
    }

    // Turns a unique bus name into a path element: :1.42 loses its colon and becomes 1_42, as a
    // dot is not allowed in an object path.
    static QString senderPart(const QDBusMessage &message)
    {
        QString sender = message.service().mid(1);
        return sender.replace(u'.', u'_');
    }

    // The signal reaches only those already listening; the stored list lets a test that connected
    // later ask for the same lines through Events.
    void note(const QString &line)
    {
        m_events.append(line);
        m_bus.send(QDBusMessage::createSignal(QStringLiteral("/control"), controlInterface, QStringLiteral("Event"))
                   << line);
        std::fprintf(stderr, "fake portal: %s\n", qPrintable(line));
    }

    QDBusConnection m_bus;
    Options m_options;
    QString m_shortcutSession;
    QString m_remoteSession;
    QString m_offeredToken;
    // Tokens issued and not yet used. They live in memory, so a restarted fake knows none of the
    // earlier ones.
    QStringList m_tokens;
    // Only ever counts up, so a used token's text does not come back.
    int m_issued = 0;
    QStringList m_events;
};

} // namespace

int main(int argc, char *argv[])
{
    // The clipboard needs a QGuiApplication, and so a display to connect to.
    QGuiApplication application(argc, argv);
    // Must come before the first message, as the shortcut lists can be read and sent only once
    // their types are known to QtDBus.
    qelo::platform::registerPortalTypes();
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("no-shortcuts"), QStringLiteral("no GlobalShortcuts interface")},
                       {QStringLiteral("no-remote-desktop"), QStringLiteral("no RemoteDesktop interface")},
                       {QStringLiteral("refuse-typing"), QStringLiteral("the user refuses the keyboard")},
                       {QStringLiteral("shortcuts-version"), QStringLiteral("GlobalShortcuts version"), QStringLiteral("n"), QStringLiteral("2")},
                       {QStringLiteral("trigger"), QStringLiteral("the trigger the desktop assigns"), QStringLiteral("text")}});
    parser.process(application);
    // A version that is not a number becomes 0.
    Options options{!parser.isSet(QStringLiteral("no-shortcuts")), !parser.isSet(QStringLiteral("no-remote-desktop")),
                    parser.isSet(QStringLiteral("refuse-typing")),
                    parser.value(QStringLiteral("shortcuts-version")).toUInt(), parser.value(QStringLiteral("trigger"))};

    // The session bus is the one named in DBUS_SESSION_BUS_ADDRESS, which the test sets to its
    // private bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePortal portal(bus, options);
    // The name is claimed last: whoever waits for it to appear can call both paths at once.
    if (!bus.registerVirtualObject(portalPath, &portal) || !bus.registerVirtualObject(QStringLiteral("/control"), &portal)
        || !bus.registerService(portalService)) {
        std::fprintf(stderr, "fake portal: cannot register on the bus\n");
        return 1;
    }
    return application.exec();
}
