/*
 * Keeps one portal session with a keyboard and sends Ctrl+V through it as key symbols. Starting is
 * a chain of asynchronous requests (create, select the keyboard, ask for the clipboard, start) in
 * which each answer launches the next and the last one grants typing. A generation counter ties
 * answers to their session: a failure raises it, so late answers of the chain are ignored. Pastes
 * wait in a queue that is emptied one key per answer, and the list of pressed keys survives a
 * failure so that the next session can release them.
 */
#include "platform/PortalInputSynthesizer.h"

#include "app/Hotkey.h"
#include "platform/DesktopPortal.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcInputPortal, "qelo.portal.input")

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

constexpr uint keyboardDevice = 1;
constexpr uint persistUntilRevoked = 2;
constexpr int controlLeft = 0xffe3;
constexpr int controlRight = 0xffe4;
constexpr int letterV = 0x76;

} // namespace

PortalInputSynthesizer::PortalInputSynthesizer(TokenStore tokens, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_tokens(std::move(tokens)), m_bus(std::move(bus))
{
    registerPortalTypes();
    PortalPresence &presence = PortalPresence::of(m_bus);
    connect(&presence, &PortalPresence::vanished, this, [this] {
        if (m_state != State::idle)
            fail(QStringLiteral("The desktop portal went away."));
    });
    // A portal that comes back (a restarted desktop service) is asked again only where consent is remembered.
    connect(&presence, &PortalPresence::appeared, this, [this] {
        if (m_tokens.load && !m_tokens.load().isEmpty())
            start();
    });
}

PortalInputSynthesizer::~PortalInputSynthesizer()
{
    // The call goes out without waiting for its answer, so destruction does not block on the
    // desktop. Without a session there is no object path to call.
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(portalService), m_session,
                                                       QString::fromLatin1(portalSessionInterface),
                                                       QStringLiteral("Close")));
}

void PortalInputSynthesizer::start()
{
    // A call that comes too early is dropped, not queued: while the connection is registering the
    // state stays idle, and start() has to be called again for a session to begin.
    if (m_state != State::idle || PortalPresence::of(m_bus).isRegistering())
        return;
    setState(State::starting);
    // Captured by the callbacks of this attempt. If it is 3 and the attempt fails and is started
    // anew, fail() makes the counter 4 and start() makes it 5, so an answer still carrying 3 is
    // ignored.
    const quint64 generation = ++m_generation;
    QVariantMap options{{QStringLiteral("session_handle_token"), portalToken()}};
    callPortal(m_bus, remoteDesktopInterface, QStringLiteral("CreateSession"), {options}, this,
               [this, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   // Stored before the response is checked; fail() clears it again when the
                   // response is bad or the handle is empty.
                   m_session = sessionHandleOf(response.results);
                   if (!response.succeeded() || m_session.isEmpty()) {
                       fail(QStringLiteral("The desktop offers no remote desktop portal."));
                       return;
                   }
                   // The handle is the signal's object path, so this can be connected only now.
                   // The generation check keeps a late signal from an earlier session from ending
                   // its successor.
                   connectPortalSignal(m_bus, m_session, QString::fromLatin1(portalSessionInterface),
                                       QStringLiteral("Closed"), this, [this, generation](const QDBusMessage &) {
                                           if (generation == m_generation)
                                               fail(QStringLiteral("The desktop closed the typing session."));
                                       });
                   selectDevices();
               });
}

void PortalInputSynthesizer::selectDevices()
{
    const quint64 generation = m_generation;
    QVariantMap options{{QStringLiteral("types"), keyboardDevice},
                        {QStringLiteral("persist_mode"), persistUntilRevoked}};
    // The store's functions may be unset, so they are tested before use. Without a token the
    // option is left out altogether instead of being sent empty.
    if (const QString token = m_tokens.load ? m_tokens.load() : QString(); !token.isEmpty())
        options.insert(QStringLiteral("restore_token"), token);
    callPortal(m_bus, remoteDesktopInterface, QStringLiteral("SelectDevices"),
               {QVariant::fromValue(QDBusObjectPath(m_session)), options}, this,
               [this, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   if (!response.succeeded()) {
                       fail(QStringLiteral("The keyboard could not be selected."));
                       return;
                   }
                   requestClipboard();
               });
}

// The session asks for the clipboard too, which must come before it starts: the dictated text is then put on
// the clipboard that Wayland windows read. A desktop without the portal's Clipboard interface refuses, and the
// session starts without it.
void PortalInputSynthesizer::requestClipboard()
{
    const quint64 generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath),
                                                       QStringLiteral("org.freedesktop.portal.Clipboard"),
                                                       QStringLiteral("RequestClipboard"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap{}});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        // A refusal is logged and the chain goes on. Whether there is a clipboard is settled by
        // the answer to Start, not here.
        if (watcher->isError())
            qCInfo(lcInputPortal, "The typing session has no clipboard: %s", qUtf8Printable(watcher->error().message()));
        startSession();
    });
}

void PortalInputSynthesizer::startSession()
{
    const quint64 generation = m_generation;
    callPortal(m_bus, remoteDesktopInterface, QStringLiteral("Start"),
               {QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap{}}, this,
               [this, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   // The answer is a bit mask: 3 contains the keyboard bit and passes, 2 does not
                   // and fails even though the request succeeded. An absent entry reads as 0 and
                   // fails too.
                   const uint devices = response.results.value(QStringLiteral("devices")).toUInt();
                   if (!response.succeeded() || !(devices & keyboardDevice)) {
                       fail(response.code == 1 ? QStringLiteral("Typing into other windows was not allowed.")
                                               : QStringLiteral("The desktop gave no keyboard."));
                       return;
                   }
                   // The token is good for one restore; every start hands out the next one.
                   const QString token = response.results.value(QStringLiteral("restore_token")).toString();
                   if (!token.isEmpty() && m_tokens.save)
                       m_tokens.save(token);
                   // Set before the state, because listeners of keyboardChanged may ask
                   // hasClipboard() as soon as the grant is announced.
                   m_clipboard = response.results.value(QStringLiteral("clipboard_enabled")).toBool();
                   setState(State::granted);
                   // Releases left over from a failed session may be waiting in the queue; nothing
                   // else would send them now.
                   sendNextKey();
               });
}

void PortalInputSynthesizer::postPaste(std::optional<quint16> keyToAvoid)
{
    // A paste without a granted session is dropped, not kept for later.
    if (!canSynthesizeInput())
        return;
    // The right control key steps in only when the caller wants the left one avoided; any other
    // key, or none, gives the left.
    const int control = keyToAvoid == app::virtualKeyCode(app::ModifierKey::leftControl) ? controlRight : controlLeft;
    const quint64 paste = ++m_pastes;
    // The four entries share one paste number, so that when one fails the rest can be found and
    // removed. Numbers start at 1, which leaves 0 for releases that belong to no paste.
    for (const auto &[keysym, down] : {std::pair{control, true}, {letterV, true}, {letterV, false}, {control, false}})
        m_keys.push_back(Key{keysym, down, paste});
    sendNextKey();
}

void PortalInputSynthesizer::sendNextKey()
{
    // A paste posted while a key is out simply waits here: the answer to that key calls this
    // method again and carries the queue on.
    if (m_sending || m_keys.empty() || m_state != State::granted)
        return;
    const Key key = m_keys.front();
    m_keys.pop_front();
    m_sending = true;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath), remoteDesktopInterface,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap{}, key.keysym,
                       uint(key.down ? 1 : 0)});
    // Taken as pressed from the moment its press goes out until its release is answered.
    if (key.down && !m_pressed.contains(key.keysym))
        m_pressed.append(key.keysym);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key, generation = m_generation] {
        watcher->deleteLater();
        // Cleared whatever the generation: a key that was out when its session failed would
        // otherwise block the queue of the next session for good.
        m_sending = false;
        if (!key.down)
            m_pressed.removeOne(key.keysym); // a release is tried once, answered or not
        if (watcher->isError()) {
            qCInfo(lcInputPortal, "A key was not typed: %s", qUtf8Printable(watcher->error().message()));
            // The rest of this paste is dropped and what it pressed is let go, the last pressed first.
            std::erase_if(m_keys, [&key](const Key &waiting) { return waiting.paste == key.paste; });
            // Putting each at the front reverses the order: control then V pressed gives V up,
            // control up. A press that failed is still listed and is released too.
            for (const int keysym : std::as_const(m_pressed))
                m_keys.push_front(Key{keysym, false, 0});
            // A session the service no longer knows (a restarted service) is started again; the keys wait.
            if (watcher->error().type() == QDBusError::AccessDenied && generation == m_generation) {
                // fail() empties the queue and fills it again from m_pressed, so the releases
                // queued just above are replaced, not doubled. With no remembered token they stay
                // there until start() is called from elsewhere.
                fail(QStringLiteral("The desktop no longer knows the typing session."));
                if (m_tokens.load && !m_tokens.load().isEmpty())
                    start();
                return;
            }
        }
        sendNextKey();
    });
}

void PortalInputSynthesizer::fail(const QString &error)
{
    qCInfo(lcInputPortal, "%s", qUtf8Printable(error));
    ++m_generation;
    m_session.clear();
    m_clipboard = false;
    // The pastes still waiting are dropped; the keys that may still be held are let go through the next session.
    m_keys.clear();
    // m_sending is left as it is, since a key still out will be answered and reset it then.
    for (const int keysym : std::as_const(m_pressed))
        m_keys.push_back(Key{keysym, false, 0});
    // Comes last, so listeners find the session and clipboard already cleared, and one that calls
    // start() at once is not undone by anything after it.
    setState(State::idle);
}

void PortalInputSynthesizer::setState(State state)
{
    // Compares the availability before and after: idle to starting is false both times and stays
    // silent, so only entering or leaving the granted state is announced. The new state is in
    // place before listeners run.
    const bool had = canSynthesizeInput();
    m_state = state;
    if (had == canSynthesizeInput())
        return;
    emit keyboardChanged(canSynthesizeInput());
    if (m_availabilityChanged)
        m_availabilityChanged();
}

} // namespace qelo::platform
