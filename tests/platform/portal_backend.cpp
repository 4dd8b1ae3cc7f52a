// A desktop's side of the portals, behind the real xdg-desktop-portal service on a private session bus: the
// org.freedesktop.impl.portal GlobalShortcuts, RemoteDesktop and Clipboard interfaces, standing in for the
// compositor, and the Settings every desktop's backend offers (which Qt's portal theme reads as a program
// starts). It answers every request after a random delay of a few milliseconds, so that calls a client sends
// without waiting for their answers can overtake each other on their way through the service.
//
//   portal_backend [--no-trigger] [--refuse-typing] [--no-clipboard] [--wayland-keyboard]
//
// With --wayland-keyboard the keys of a typing session are also typed on a keyboard of the Wayland desktop
// (WAYLAND_DISPLAY), as a compositor's own backend does: they reach the focused Wayland window.
//
// What it is asked becomes event lines ("shortcuts qelo", "bind qelo dictation CTRL+ALT+d", "key 118 1",
// "paste 你好"), sent as the signal Event of org.qelo.PortalBackend on /control. The control methods there
// play the user: Activate/Deactivate a shortcut, Copy (another program takes the clipboard), Clipboard (what
// a program pasting now would get), Held (the keys still held down).
#include "WaylandKeyboard.h"

#include "platform/DesktopPortal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using qelo::platform::PortalShortcut;
using qelo::platform::PortalShortcuts;

namespace {

const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.qelotest");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString remoteInterface = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
const QString clipboardInterface = QStringLiteral("org.freedesktop.impl.portal.Clipboard");
const QString settingsInterface = QStringLiteral("org.freedesktop.impl.portal.Settings");
const QString controlInterface = QStringLiteral("org.qelo.PortalBackend");
// Compared only with keysyms, so a press that arrives as a keycode does not start a paste. The
// value is 118 in decimal, which is the number seen in the event line "key 118 1".
constexpr int letterV = 0x76;

struct Options
{
    // The defaults describe a cooperative desktop: triggers are assigned, typing is allowed and
    // the clipboard exists. main() fills the four fields by position, so their order here must
    // match the initializer there.
    bool assignTrigger = true;
    bool refuseTyping = false;
    bool clipboard = true;
    bool waylandKeyboard = false;
};

// What one typing session has asked for so far, kept under its object path from CreateSession
// until the session is closed. SelectDevices, RequestClipboard and Start fill it step by step, and
// Start builds its answer from it.
struct RemoteSession
{
    uint types = 0;
    uint persistMode = 0;
    // Set when SelectDevices carries restore_data. Only the presence of that entry counts; its
    // content is not compared with what an earlier Start handed out.
    bool restoring = false;
    bool clipboardRequested = false;
    // Becomes true once Start is granted. Until then the session gets no SelectionOwnerChanged
    // signals, even if it has already requested the clipboard.
    bool started = false;
};

// Reads what a program wrote into a pipe, once it said it is done: all of it is in the pipe by then, whoever
// else still holds its other end.
QByteArray drain(int fd)
{
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero means that every write end is closed, and -1 that the pipe is empty for now while
        // someone still holds one. Both end the loop. Without O_NONBLOCK the second case would
        // block here and stop the whole event loop.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

// Receives raw D-Bus messages instead of exporting slots, so one object can serve session paths
// that are made up at run time and can choose when each reply leaves. Replies are therefore sent
// by hand: a handler that returns true has sent one, scheduled one or stored the message for
// later.
class Backend : public QDBusVirtualObject
{
public:
    Backend(QDBusConnection bus, Options options, std::unique_ptr<WaylandKeyboard> keyboard)
        : m_bus(std::move(bus)), m_options(options), m_keyboard(std::move(keyboard))
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        // The path is tested before the interface, so everything sent to /control goes to the
        // control methods, whatever interface it names.
        if (message.path() == u"/control")
            return handleControl(message, member);
        if (interface == u"org.freedesktop.DBus.Properties")
            return answerProperties(message, member);
        if (interface == u"org.freedesktop.impl.portal.Session" && member == u"Close") {
            // The line is written before the session is removed, because kindOf() finds typing
            // sessions by looking them up in m_remote. The other way round, every closed session
            // would be reported as "shortcuts".
            note(QStringLiteral("closed %1").arg(kindOf(message.path())));
            m_remote.remove(message.path());
            m_bus.send(message.createReply());
            return true;
        }
        if (interface == u"org.freedesktop.impl.portal.Request" && member == u"Close") {
            m_bus.send(message.createReply());
            return true;
        }
        if (interface == shortcutsInterface)
            return handleShortcuts(message, member);
        if (interface == remoteInterface)
            return handleRemoteDesktop(message, member);
        // With --no-clipboard the call falls through to the final return false, just as for an
        // interface this object does not know. properties() leaves out the version under the same
        // condition, so both views of the backend agree.
        if (interface == clipboardInterface && m_options.clipboard)
            return handleClipboard(message, member);
        if (interface == settingsInterface)
            return handleSettings(message, member);
        // Returning false tells Qt that the message was not handled, and Qt then answers the
        // caller with an error.
        return false;
    }

private:
    // The property table behind Get and GetAll. An unknown interface gives an empty map, which
    // GetAll returns as it is and Get turns into an UnknownProperty error.
    QVariantMap properties(const QString &interface) const
    {
        if (interface == shortcutsInterface)
            return {{QStringLiteral("version"), 2u}};
        if (interface == remoteInterface)
            return {{QStringLiteral("version"), 2u}, {QStringLiteral("AvailableDeviceTypes"), 7u}};
        if (interface == clipboardInterface && m_options.clipboard)
            return {{QStringLiteral("version"), 1u}};
        if (interface == settingsInterface)
            return {{QStringLiteral("version"), 2u}};
        return {};
    }

    bool answerProperties(const QDBusMessage &message, const QString &member)
    {
        const QVariantMap values = properties(message.arguments().value(0).toString());
        if (member == u"GetAll") {
            m_bus.send(message.createReply(values));
        } else if (member == u"Get" && values.contains(message.arguments().value(1).toString())) {
            // Get must answer with a D-Bus variant, hence the QDBusVariant around the value; a
            // bare uint would go out with the signature "u" instead of "v". GetAll needs no such
            // wrapping, since the values of a QVariantMap are sent as variants already.
            m_bus.send(message.createReply(
                QVariant::fromValue(QDBusVariant(values.value(message.arguments().value(1).toString())))));
        } else {
            m_bus.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
        }
        return true;
    }

    // The answer of a request-style method, (u response, a{sv} results), after a random few milliseconds.
    void answerLater(const QDBusMessage &message, uint response, const QVariantMap &results)
    {
        QDBusMessage reply = message.createReply(QVariantList{response, results});
        // The upper bound is exclusive, so the delay is 1 to 11 ms. Two calls handled one after
        // the other can thus be answered in reverse, for example when the first draws 9 ms and the
        // second 2 ms. The lambda holds its own copies of the connection and the reply.
        QTimer::singleShot(QRandomGenerator::global()->bounded(1, 12), [bus = m_bus, reply]() mutable {
            bus.send(reply);
        });
    }

    // The counterpart of answerLater() for methods without a response code: the caller builds the
    // whole reply, and it leaves after 0 to 5 ms. The work and its event line are done before this
    // is called, so only the answer is late, not the effect.
    void replyLater(const QDBusMessage &reply)
    {
        QTimer::singleShot(QRandomGenerator::global()->bounded(0, 6), [bus = m_bus, reply]() mutable {
            bus.send(reply);
        });
    }

    QString kindOf(const QString &session) const
    {
        // Only typing sessions are recorded in m_remote, so any other path counts as a shortcuts
        // session.
        return m_remote.contains(session) ? QStringLiteral("remote") : QStringLiteral("shortcuts");
    }

    bool handleShortcuts(const QDBusMessage &message, const QString &member)
    {
        const QList<QVariant> arguments = message.arguments();
        if (member == u"CreateSession") {
            // Argument 0 is the request handle, 1 the session and 2 the application id. A single
            // shortcuts session is remembered: a later CreateSession replaces it, and Activate and
            // Deactivate then signal the new one.
            m_shortcutSession = arguments.value(1).value<QDBusObjectPath>().path();
            m_shortcutApp = arguments.value(2).toString();
            note(QStringLiteral("shortcuts %1").arg(m_shortcutApp));
            answerLater(message, 0, {});
        } else if (member == u"BindShortcuts") {
            // The list arrives as an undecoded QDBusArgument, which qdbus_cast unpacks. This
            // relies on the types that main() registers before it joins the bus.
            PortalShortcuts shortcuts = qdbus_cast<PortalShortcuts>(arguments.value(2));
            // The loop works on references: each shortcut gets its trigger_description in place,
            // and the same list, with the ids and properties the client sent, goes back as the
            // result.
            for (PortalShortcut &shortcut : shortcuts) {
                const QString preferred = shortcut.properties.value(QStringLiteral("preferred_trigger")).toString();
                note(QStringLiteral("bind %1 %2 %3").arg(m_shortcutApp, shortcut.id, preferred));
                // A desktop that cannot take the offered trigger assigns none until the user picks one.
                shortcut.properties.insert(QStringLiteral("trigger_description"),
                                           m_options.assignTrigger ? preferred : QString());
            }
            answerLater(message, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}});
        } else if (member == u"ListShortcuts") {
            answerLater(message, 0, {});
        } else if (member == u"ConfigureShortcuts") {
            note(QStringLiteral("configure"));
            replyLater(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    bool handleRemoteDesktop(const QDBusMessage &message, const QString &member)
    {
        const QList<QVariant> arguments = message.arguments();
        // The Notify methods take the session as their first argument, while the others have a
        // request handle before it. NotifyKeyboardKeysym(session, options, keysym, state)
        // therefore reads index 0, and Start(handle, session, ...) reads index 1.
        const QString session = arguments.value(member.startsWith(u"Notify") ? 0 : 1).value<QDBusObjectPath>().path();
        if (member == u"CreateSession") {
            // Inserting an empty record resets all fields if the path was used before.
            m_remote.insert(session, {});
            note(QStringLiteral("remote %1").arg(arguments.value(2).toString()));
            answerLater(message, 0, {});
        } else if (member == u"SelectDevices") {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(3));
            RemoteSession &remote = m_remote[session];
            remote.types = options.value(QStringLiteral("types")).toUInt();
            remote.persistMode = options.value(QStringLiteral("persist_mode")).toUInt();
            remote.restoring = options.contains(QStringLiteral("restore_data"));
            note(QStringLiteral("select types=%1 persist=%2").arg(remote.types).arg(remote.persistMode));
            answerLater(message, 0, {});
        } else if (member == u"Start") {
            RemoteSession &remote = m_remote[session];
            // The refusal stands for a user who declines the consent dialog. A session that brings
            // restore_data needs no dialog and is granted even with --refuse-typing. A refused
            // session keeps started at false and is answered with response 1 and no results.
            if (m_options.refuseTyping && !remote.restoring) {
                note(QStringLiteral("refused"));
                answerLater(message, 1, {});
                return true;
            }
            note(remote.restoring ? QStringLiteral("restored") : QStringLiteral("consent"));
            remote.started = true;
            QVariantMap results{{QStringLiteral("devices"), remote.types}};
            // The answer reflects requests made up to now, so a client must call RequestClipboard
            // before Start to see clipboard_enabled here.
            if (remote.clipboardRequested)
                results.insert(QStringLiteral("clipboard_enabled"), true);
            // Restore data is handed out only when SelectDevices asked for a persist mode other
            // than 0. The client can present it in a later session, which then counts as
            // restoring.
            if (remote.persistMode != 0) {
                QDBusArgument data;
                // The begin and end calls group the three values into one D-Bus structure of
                // string, uint and variant. Without them they would be three separate values and
                // not the single one that restore_data has to carry.
                data.beginStructure();
                data << QStringLiteral("qelotest") << 1u << QDBusVariant(remote.types);
                data.endStructure();
                results.insert(QStringLiteral("persist_mode"), remote.persistMode);
                results.insert(QStringLiteral("restore_data"), QVariant::fromValue(data));
            }
            answerLater(message, 0, results);
        } else if (member == u"NotifyKeyboardKeysym" || member == u"NotifyKeyboardKeycode") {
            // The compositor applies the keys in the order they arrive.
            const int key = arguments.value(2).toInt();
            const bool down = arguments.value(3).toUInt() == 1;
            note(QStringLiteral("key %1 %2").arg(key).arg(down ? 1 : 0));
            // Keycodes and keysyms take different ways into the Wayland keyboard. Only the keysym
            // way reports a failure, which becomes an event line of its own after the "key" line.
            if (m_keyboard && member == u"NotifyKeyboardKeycode")
                m_keyboard->key(unsigned(key), down);
            else if (m_keyboard && !m_keyboard->keysym(key, down))
                note(QStringLiteral("no key for %1").arg(key));
            // A key pressed twice is listed twice, and a single release removes both entries. What
            // Held returns is thus the set of keys still waiting for a release, in the order of
            // their presses.
            if (down)
                m_held.append(key);
            else
                m_held.removeAll(key);
            // The press of v plays the focused window's paste, whatever other keys are held. It
            // runs after the key is recorded and before the reply is scheduled, so "key 118 1"
            // comes before the "paste" line.
            if (down && key == letterV && member == u"NotifyKeyboardKeysym")
                transfer(QStringLiteral("paste "));
            replyLater(message.createReply());
        } else {
            return false;
        }
        return true;
    }

    // A light desktop's appearance, the one namespace asked for most.
    bool handleSettings(const QDBusMessage &message, const QString &member)
    {
        const QString appearance = QStringLiteral("org.freedesktop.appearance");
        const QVariantMap values{{QStringLiteral("color-scheme"), 2u}};
        if (member == u"ReadAll") {
            note(QStringLiteral("settings"));
            QMap<QString, QVariantMap> all{{appearance, values}};
            // The reply is a map of namespaces to maps of settings. main() registers this nested
            // type with QtDBus, which could not marshal it otherwise.
            replyLater(message.createReply(QVariant::fromValue(all)));
        } else if (member == u"Read") {
            const QList<QVariant> arguments = message.arguments();
            const QString key = arguments.value(1).toString();
            // Both the namespace and the key must match. Anything else gets the portal's NotFound
            // error, sent at once and not after a delay.
            if (arguments.value(0).toString() == appearance && values.contains(key))
                replyLater(message.createReply(QVariant::fromValue(QDBusVariant(values.value(key)))));
            else
                m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                    QStringLiteral("no such setting")));
        } else {
            return false;
        }
        return true;
    }

    // ---- The compositor's clipboard: another program's content, or what a session offers.

    QStringList userTypes() const
    {
        QStringList types;
        for (const auto &[type, bytes] : m_userClipboard)
            types << type;
        return types;
    }

    // The empty optional means that the type is not offered, which differs from a type offered
    // with empty content. If Copy was given the same type twice, the first entry wins.
    std::optional<QByteArray> userContent(const QString &type) const
    {
        for (const auto &[held, bytes] : m_userClipboard) {
            if (held == type)
                return bytes;
        }
        return std::nullopt;
    }

    // Tells each started session that requested the clipboard what can be pasted now. It must run
    // after the owner and the types have been updated, because it reads both from the members.
    void ownerChanged()
    {
        for (auto session = m_remote.cbegin(); session != m_remote.cend(); ++session) {
            if (!session->clipboardRequested || !session->started)
                continue;
            // An empty m_clipboardOwner means that the clipboard belongs to another program, so
            // its types are listed. Otherwise the types come from the last SetSelection.
            const QStringList types = m_clipboardOwner.isEmpty() ? userTypes() : m_offeredTypes;
            QDBusMessage signal = QDBusMessage::createSignal(portalPath, clipboardInterface,
                                                             QStringLiteral("SelectionOwnerChanged"));
            // Each session receives its own signal, as session_is_owner differs: with sessions A
            // and B and A as the owner, A is told true and B false, both with the same types.
            signal << QVariant::fromValue(QDBusObjectPath(session.key()))
                   << QVariantMap{{QStringLiteral("mime_types"), types},
                                  {QStringLiteral("session_is_owner"), session.key() == m_clipboardOwner}};
            m_bus.send(signal);
        }
    }

    bool handleClipboard(const QDBusMessage &message, const QString &member)
    {
        const QList<QVariant> arguments = message.arguments();
        const QString session = arguments.value(0).value<QDBusObjectPath>().path();
        if (member == u"RequestClipboard") {
            m_remote[session].clipboardRequested = true;
            note(QStringLiteral("clipboard requested"));
            replyLater(message.createReply());
        } else if (member == u"SetSelection") {
            const QVariantMap options = qdbus_cast<QVariantMap>(arguments.value(1));
            m_clipboardOwner = session;
            m_offeredTypes = options.value(QStringLiteral("mime_types")).toStringList();
            note(QStringLiteral("offer %1").arg(m_offeredTypes.join(u',')));
            // The reply is sent without a delay and before the signals, so on this connection the
            // caller's answer precedes the news that it now owns the clipboard.
            m_bus.send(message.createReply());
            ownerChanged();
        } else if (member == u"SelectionWrite") {
            const uint serial = arguments.value(1).toUInt();
            int fds[2];
            // The serial is checked first, so no pipe is created for an unknown transfer. Valid
            // serials are those that transfer() announced and SelectionWriteDone has not yet
            // taken.
            if (!m_transfers.contains(serial) || ::pipe2(fds, O_CLOEXEC) != 0) {
                m_bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no such transfer")));
                return true;
            }
            m_transfers[serial].readEnd = fds[0];
            // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the original can
            // be closed right away while the reply keeps its own copy until it is sent. The read
            // end stays in the transfer until SelectionWriteDone drains it.
            QDBusUnixFileDescriptor writeEnd(fds[1]);
            ::close(fds[1]);
            replyLater(message.createReply(QVariant::fromValue(writeEnd)));
        } else if (member == u"SelectionWriteDone") {
            const uint serial = arguments.value(1).toUInt();
            // take() removes the transfer, which retires its serial. If the client never called
            // SelectionWrite, readEnd is still -1 and there is nothing to drain.
            const Transfer done = m_transfers.take(serial);
            const QByteArray bytes = done.readEnd >= 0 ? drain(done.readEnd) : QByteArray();
            const bool success = arguments.value(2).toBool();
            // Joins the prefix given to transfer() with the text: "paste " and "你好" give "paste
            // 你好". If the client reports failure the line ends in "(failed)", and the waiting
            // callers get an empty string.
            note(done.prefix + (success ? QString::fromUtf8(bytes) : QStringLiteral("(failed)")));
            for (const QDBusMessage &waiting : done.waiting)
                m_bus.send(waiting.createReply(success ? QString::fromUtf8(bytes) : QString()));
            replyLater(message.createReply());
        } else if (member == u"SelectionRead") {
            const QString type = arguments.value(1).toString();
            int fds[2];
            // Reading is served only while another program owns the clipboard. If a session owns
            // it, or the type was not copied, the call fails before a pipe is made.
            if (!m_clipboardOwner.isEmpty() || !userContent(type) || ::pipe2(fds, O_CLOEXEC) != 0) {
                m_bus.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("nothing of that type")));
                return true;
            }
            const QByteArray bytes = *userContent(type);
            if (::write(fds[1], bytes.constData(), bytes.size()) != bytes.size())
                std::fprintf(stderr, "portal backend: short write\n");
            ::close(fds[1]);
            // The write end is closed by now, so the reader meets the end of the file after the
            // content instead of waiting for more. As in SelectionWrite, the reply carries a
            // duplicate and the local descriptor is closed.
            QDBusUnixFileDescriptor readEnd(fds[0]);
            ::close(fds[0]);
            note(QStringLiteral("read %1").arg(type));
            replyLater(message.createReply(QVariant::fromValue(readEnd)));
        } else {
            return false;
        }
        return true;
    }

    // Asks the session that owns the clipboard for its text, as a window pasting would; the answer becomes the
    // line `prefix` + text, and the reply to `waiting` when given.
    void transfer(const QString &prefix, const std::optional<QDBusMessage> &waiting = std::nullopt)
    {
        // Content copied by another program is at hand, so the line and the reply go out at once.
        // If it has no UTF-8 plain text, both carry an empty text.
        if (m_clipboardOwner.isEmpty()) {
            const QString text =
                QString::fromUtf8(userContent(QStringLiteral("text/plain;charset=utf-8")).value_or(QByteArray()));
            note(prefix + text);
            if (waiting)
                m_bus.send(waiting->createReply(text));
            return;
        }
        // UTF-8 plain text is preferred. Otherwise the first offered type is asked for, so an
        // offer of "text/html,image/png" leads to a request for text/html.
        QString type = QStringLiteral("text/plain;charset=utf-8");
        if (!m_offeredTypes.contains(type))
            type = m_offeredTypes.value(0);
        // Serials start at 1 and identify one transfer each. The entry is stored before the signal
        // is sent because SelectionWrite and SelectionWriteDone find it by this number.
        const uint serial = ++m_serial;
        Transfer &pending = m_transfers[serial];
        pending.prefix = prefix;
        if (waiting)
            pending.waiting.append(*waiting);
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, clipboardInterface,
                                                         QStringLiteral("SelectionTransfer"));
        signal << QVariant::fromValue(QDBusObjectPath(m_clipboardOwner)) << type << serial;
        m_bus.send(signal);
    }

    // Methods that change something share the empty reply at the end. Those that return a value
    // send their own and return early, so that no call is answered twice.
    bool handleControl(const QDBusMessage &message, const QString &member)
    {
        const QList<QVariant> arguments = message.arguments();
        if (member == u"Activate" || member == u"Deactivate") {
            QDBusMessage signal = QDBusMessage::createSignal(portalPath, shortcutsInterface,
                                                             member == u"Activate" ? QStringLiteral("Activated")
                                                                                   : QStringLiteral("Deactivated"));
            signal << QVariant::fromValue(QDBusObjectPath(m_shortcutSession)) << arguments.value(0).toString()
                   << quint64(0) << QVariantMap{};
            m_bus.send(signal);
        } else if (member == u"Copy") {
            // Another program takes the clipboard: arguments are pairs of type and text.
            m_userClipboard.clear();
            // An argument without a partner is ignored: with three arguments only the first two
            // are stored, since 2 + 1 is not below 3.
            for (qsizetype at = 0; at + 1 < arguments.size(); at += 2)
                m_userClipboard.append({arguments.at(at).toString(), arguments.at(at + 1).toByteArray()});
            // Owner and offer are cleared before ownerChanged(), so that sessions are told of the
            // new content and a former owner learns that it has lost the clipboard.
            m_clipboardOwner.clear();
            m_offeredTypes.clear();
            ownerChanged();
        } else if (member == u"Clipboard") {
            // If a session owns the clipboard, its text is known only after a round trip through
            // SelectionTransfer and SelectionWriteDone. The message is kept in the transfer and
            // answered there, so the event loop stays free to serve those calls.
            message.setDelayedReply(true);
            transfer(QStringLiteral("clipboard "), message);
            return true;
        } else if (member == u"Owner") {
            m_bus.send(message.createReply(m_clipboardOwner.isEmpty() ? QStringLiteral("user")
                                                                       : m_offeredTypes.join(u',')));
            return true;
        } else if (member == u"Held") {
            QStringList held;
            for (int key : m_held)
                held << QString::number(key);
            m_bus.send(message.createReply(held));
            return true;
        } else {
            return false;
        }
        m_bus.send(message.createReply());
        return true;
    }

    // Sends the line immediately, so event lines follow the order in which calls were handled even
    // when their replies overtake each other. The copy on stderr lets a log show the same
    // sequence.
    void note(const QString &line)
    {
        m_bus.send(QDBusMessage::createSignal(QStringLiteral("/control"), controlInterface, QStringLiteral("Event"))
                   << line);
        std::fprintf(stderr, "portal backend: %s\n", qPrintable(line));
    }

    // A paste that has been announced to the owning session and is not finished yet. The read end
    // belongs to this record until SelectionWriteDone takes it out and drain() closes it.
    struct Transfer
    {
        QString prefix;
        int readEnd = -1;
        QList<QDBusMessage> waiting;
    };

    QDBusConnection m_bus;
    Options m_options;
    std::unique_ptr<WaylandKeyboard> m_keyboard;
    QString m_shortcutSession;
    QString m_shortcutApp;
    QHash<QString, RemoteSession> m_remote;
    QList<int> m_held;
    QList<std::pair<QString, QByteArray>> m_userClipboard;
    // The object path of the session that owns the clipboard, or empty while m_userClipboard is
    // the content. m_offeredTypes has a meaning only in the first case.
    QString m_clipboardOwner;
    QStringList m_offeredTypes;
    QHash<uint, Transfer> m_transfers;
    uint m_serial = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qelo::platform::registerPortalTypes();
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    QCommandLineParser parser;
    parser.addOptions({{QStringLiteral("no-trigger"), QStringLiteral("assign no trigger to a bound shortcut")},
                       {QStringLiteral("refuse-typing"), QStringLiteral("the user refuses the keyboard")},
                       {QStringLiteral("no-clipboard"), QStringLiteral("no Clipboard interface")},
                       {QStringLiteral("wayland-keyboard"), QStringLiteral("type the keys on the Wayland desktop")}});
    parser.process(application);
    // The two "no-" options are negated because the fields say what is present: --no-clipboard
    // makes clipboard false.
    const Options options{!parser.isSet(QStringLiteral("no-trigger")), parser.isSet(QStringLiteral("refuse-typing")),
                          !parser.isSet(QStringLiteral("no-clipboard")), parser.isSet(QStringLiteral("wayland-keyboard"))};
    std::unique_ptr<WaylandKeyboard> keyboard;
    if (options.waylandKeyboard) {
        QString problem;
        // The keyboard is made before anything is registered on the bus. If that fails, the
        // process ends with 1 and the backend name never appears.
        keyboard = WaylandKeyboard::plugIn(problem);
        if (!keyboard) {
            std::fprintf(stderr, "portal backend: %s\n", qPrintable(problem));
            return 1;
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    Backend backend(bus, options, std::move(keyboard));
    // SubPath also routes calls for paths below the portal path to the backend, which the Close
    // calls on sessions and requests need. The service name comes last, so whoever sees it appear
    // finds both objects in place.
    if (!bus.registerVirtualObject(portalPath, &backend, QDBusConnection::SubPath)
        || !bus.registerVirtualObject(QStringLiteral("/control"), &backend) || !bus.registerService(backendName)) {
        std::fprintf(stderr, "portal backend: cannot register on the bus\n");
        return 1;
    }
    return application.exec();
}
