#include "platform/PortalInputSynthesizer.h"

#include "app/Hotkey.h"
#include "platform/DesktopPortal.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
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
    auto *watcher = new QDBusServiceWatcher(QString::fromLatin1(portalService), m_bus,
                                            QDBusServiceWatcher::WatchForUnregistration, this);
    watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        if (m_state != State::idle)
            fail(QStringLiteral("The desktop portal went away."));
    });
    // A portal that comes back (a restarted desktop service) is asked again only where consent is remembered.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_tokens.load && !m_tokens.load().isEmpty())
            start();
    });
}

PortalInputSynthesizer::~PortalInputSynthesizer()
{
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(portalService), m_session,
                                                       QString::fromLatin1(portalSessionInterface),
                                                       QStringLiteral("Close")));
}

void PortalInputSynthesizer::start()
{
    if (m_state != State::idle)
        return;
    setState(State::starting);
    const quint64 generation = ++m_generation;
    QVariantMap options{{QStringLiteral("session_handle_token"), portalToken()}};
    callPortal(m_bus, remoteDesktopInterface, QStringLiteral("CreateSession"), {options}, this,
               [this, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   m_session = sessionHandleOf(response.results);
                   if (!response.succeeded() || m_session.isEmpty()) {
                       fail(QStringLiteral("The desktop offers no remote desktop portal."));
                       return;
                   }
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
                   setState(State::granted);
               });
}

void PortalInputSynthesizer::postPaste(std::optional<quint16> keyToAvoid)
{
    if (!canSynthesizeInput())
        return;
    // The calls go out on one connection, so the desktop receives the four keys in this order.
    const int control = keyToAvoid == app::virtualKeyCode(app::ModifierKey::leftControl) ? controlRight : controlLeft;
    sendKey(control, true);
    sendKey(letterV, true);
    sendKey(letterV, false);
    sendKey(control, false);
}

void PortalInputSynthesizer::sendKey(int keysym, bool down)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath), remoteDesktopInterface,
                                                       QStringLiteral("NotifyKeyboardKeysym"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QVariantMap{}, keysym, uint(down ? 1 : 0)});
    m_bus.asyncCall(call);
}

void PortalInputSynthesizer::fail(const QString &error)
{
    qCInfo(lcInputPortal, "%s", qUtf8Printable(error));
    ++m_generation;
    m_session.clear();
    setState(State::idle);
}

void PortalInputSynthesizer::setState(State state)
{
    const bool had = canSynthesizeInput();
    m_state = state;
    if (had == canSynthesizeInput())
        return;
    emit keyboardChanged(canSynthesizeInput());
    if (m_availabilityChanged)
        m_availabilityChanged();
}

} // namespace qelo::platform
