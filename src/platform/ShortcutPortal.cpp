/*
 * Keeps one global shortcut bound through a chain of asynchronous D-Bus calls: bind asks for the
 * interface version, createSession opens a session and bindShortcut offers the trigger, each
 * started from the reply to the one before. The state goes from idle to binding and on to bound,
 * or back to idle through fail; lose does the same for a session that ends from outside. Each
 * reply carries the generation it was asked under and is dropped once m_generation has moved on.
 * Activated, Deactivated and ShortcutsChanged must pass isOurs, so signals of other sessions have
 * no effect.
 */
#include "platform/ShortcutPortal.h"

#include "platform/DesktopPortal.h"

#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace qelo::platform {

Q_LOGGING_CATEGORY(lcShortcutPortal, "qelo.portal.shortcuts")

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// The keysym names of the named keys whose hotkey-model name differs.
QString keysymName(const QString &name)
{
    static const QHash<QString, QString> named = {
        {QStringLiteral("Space"), QStringLiteral("space")},   {QStringLiteral("Enter"), QStringLiteral("Return")},
        {QStringLiteral("Esc"), QStringLiteral("Escape")},    {QStringLiteral("Backspace"), QStringLiteral("BackSpace")},
        {QStringLiteral("Page Up"), QStringLiteral("Prior")}, {QStringLiteral("Page Down"), QStringLiteral("Next")},
    };
    if (const auto found = named.find(name); found != named.end())
        return *found;
    // Letters go out in lower case, as their unshifted keysyms are named: "D" becomes "d". A
    // character outside ASCII, or a punctuation mark, falls through to the empty result.
    if (name.size() == 1 && name[0].isLetterOrNumber() && name[0].unicode() < 128)
        return name.toLower();
    static const QStringList same = {QStringLiteral("Tab"),  QStringLiteral("Delete"), QStringLiteral("Home"),
                                     QStringLiteral("End"),  QStringLiteral("Left"),   QStringLiteral("Right"),
                                     QStringLiteral("Up"),   QStringLiteral("Down")};
    // The number check lets "F5" through, since "5" reads as 5, and stops a word that merely
    // begins with F, since toInt gives 0 for it. The letter F alone was already answered above as
    // "f".
    if (same.contains(name) || (name.startsWith(u'F') && name.mid(1).toInt() > 0))
        return name;
    return {};
}

} // namespace

std::optional<QString> portalTrigger(const app::Hotkey &hotkey)
{
    if (!hotkey.isCombo())
        return std::nullopt;
    const QString key = keysymName(app::keyName(hotkey.keyCode()));
    if (key.isEmpty())
        return std::nullopt;
    // The modifiers are added in a fixed order and the key comes last, so Shift, Command and Page
    // Up give "SHIFT+LOGO+Prior".
    QStringList parts;
    const quint64 modifiers = hotkey.modifiers();
    if (modifiers & app::ModifierFlag::control)
        parts << QStringLiteral("CTRL");
    if (modifiers & app::ModifierFlag::option)
        parts << QStringLiteral("ALT");
    if (modifiers & app::ModifierFlag::shift)
        parts << QStringLiteral("SHIFT");
    if (modifiers & app::ModifierFlag::command)
        parts << QStringLiteral("LOGO");
    parts << key;
    return parts.join(u'+');
}

ShortcutPortal::ShortcutPortal(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    registerPortalTypes();
    // Argument 0 is the session and argument 1 the shortcut's id. QList::value gives an empty
    // variant for a missing argument, so a message that is too short matches nothing.
    const auto onShortcut = [this](const QDBusMessage &message, void (ShortcutPortal::*signal)()) {
        if (isOurs(message) && message.arguments().value(1).toString() == QLatin1StringView(shortcutId))
            emit(this->*signal)();
    };
    const QString path = QString::fromLatin1(portalPath);
    connectPortalSignal(m_bus, path, shortcutsInterface, QStringLiteral("Activated"), this,
                        [onShortcut](const QDBusMessage &message) { onShortcut(message, &ShortcutPortal::activated); });
    connectPortalSignal(m_bus, path, shortcutsInterface, QStringLiteral("Deactivated"), this,
                        [onShortcut](const QDBusMessage &message) { onShortcut(message, &ShortcutPortal::deactivated); });
    connectPortalSignal(m_bus, path, shortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                        [this](const QDBusMessage &message) {
                            if (isOurs(message))
                                takeShortcuts(message.arguments().value(1));
                        });
    PortalPresence &presence = PortalPresence::of(m_bus);
    // Losing the session leaves m_wanted in place, which is what lets the appeared handler bind
    // the same hotkey again.
    connect(&presence, &PortalPresence::vanished, this, [this] { lose(QStringLiteral("The desktop portal went away.")); });
    // A missing or restarted service is not asked again and again: the shortcut is bound when one appears.
    connect(&presence, &PortalPresence::appeared, this, [this] {
        if (m_wanted)
            bind(*m_wanted);
    });
}

ShortcutPortal::~ShortcutPortal()
{
    // The call is sent without waiting for its reply, so destruction does not block on the portal.
    if (!m_session.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(portalService), m_session,
                                                       QString::fromLatin1(portalSessionInterface),
                                                       QStringLiteral("Close")));
}

bool ShortcutPortal::isOurs(const QDBusMessage &message) const
{
    // The empty check matters: a message without an object path gives an empty path, which would
    // otherwise equal an empty m_session.
    return !m_session.isEmpty() && message.arguments().value(0).value<QDBusObjectPath>().path() == m_session;
}

void ShortcutPortal::bind(const app::Hotkey &preferred)
{
    // Stored before the early return, so that a request made while the service is still
    // registering is taken up when it appears.
    m_wanted = preferred;
    // A user who refused the shortcut is not asked again behind their back; a service being told who the program
    // is gets asked once that is done.
    if (m_state != State::idle || m_refused || PortalPresence::of(m_bus).isRegistering())
        return;
    setState(State::binding);
    // Marks the replies that belong to this attempt. If attempt 3 is lost while a call is under
    // way, lose raises the number to 4 and the late reply, still holding 3, is ignored.
    const quint64 generation = ++m_generation;
    // The version tells whether the desktop has a dialog of its own for the trigger.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                      QString::fromLatin1(portalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({shortcutsInterface, QStringLiteral("version")});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, preferred, generation] {
        // Scheduled before the generation check, so that the watcher of an outdated reply is freed
        // too.
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError()) {
            fail(QStringLiteral("The desktop offers no global shortcuts portal (%1).").arg(reply.error().message()));
            return;
        }
        // A value that is not a number reads as 0, which leaves canConfigure false.
        m_version = reply.value().variant().toUInt();
        createSession(preferred);
    });
}

void ShortcutPortal::createSession(const app::Hotkey &preferred)
{
    // The number is read, not raised: all steps of one binding share the generation that bind gave
    // it.
    const quint64 generation = m_generation;
    QVariantMap options{{QStringLiteral("session_handle_token"), portalToken()}};
    callPortal(m_bus, shortcutsInterface, QStringLiteral("CreateSession"), {options}, this,
               [this, preferred, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   // Stored before the outcome is checked; on failure fail clears it again. From
                   // here on isOurs accepts signals of this session.
                   m_session = sessionHandleOf(response.results);
                   if (!response.succeeded() || m_session.isEmpty()) {
                       fail(QStringLiteral("The global shortcuts session was not created."));
                       return;
                   }
                   // This connection is made anew for each session. The captured generation keeps
                   // the Closed signal of an earlier session from ending the current one.
                   connectPortalSignal(m_bus, m_session, QString::fromLatin1(portalSessionInterface),
                                       QStringLiteral("Closed"), this, [this, generation](const QDBusMessage &) {
                                           if (generation == m_generation)
                                               lose(QStringLiteral("The desktop closed the shortcut session."));
                                       });
                   bindShortcut(preferred);
               });
}

void ShortcutPortal::bindShortcut(const app::Hotkey &preferred)
{
    const quint64 generation = m_generation;
    QVariantMap properties{{QStringLiteral("description"), tr("聽寫")}};
    // A hotkey that portalTrigger cannot express is replaced by the default trigger, so the
    // desktop gets a proposal either way.
    properties.insert(QStringLiteral("preferred_trigger"),
                      portalTrigger(preferred).value_or(QString::fromLatin1(defaultPortalTrigger)));
    const PortalShortcuts shortcuts{{QString::fromLatin1(shortcutId), properties}};
    callPortal(m_bus, shortcutsInterface, QStringLiteral("BindShortcuts"),
               {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString(),
                QVariantMap{}},
               this, [this, generation](PortalResponse response) {
                   if (generation != m_generation)
                       return;
                   if (!response.succeeded()) {
                       // Response code 1 is the portal's answer for a request the user cancelled.
                       // It makes bind return early until allowAskingAgain is called, while other
                       // failures leave a later bind free to try again.
                       m_refused = response.code == 1;
                       fail(response.code == 1 ? QStringLiteral("The dictation shortcut was refused.")
                                               : QStringLiteral("The dictation shortcut could not be bound."));
                       return;
                   }
                   // The trigger is taken before the state changes, so that a slot on boundChanged
                   // already gets the right answer from isBoundWithoutKey.
                   takeShortcuts(response.results.value(QStringLiteral("shortcuts")));
                   // With the old error gone, the same failure is logged again if it comes back
                   // after a success.
                   m_lastError.reset();
                   setState(State::bound);
               });
}

void ShortcutPortal::takeShortcuts(const QVariant &shortcuts)
{
    const PortalShortcuts list = qdbus_cast<PortalShortcuts>(shortcuts);
    for (const PortalShortcut &shortcut : list) {
        if (shortcut.id != QLatin1StringView(shortcutId))
            continue;
        const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
        // m_trigger outlives a lost session, so binding again with the same trigger emits nothing.
        // An empty description is stored like any other and means that no key is assigned.
        if (trigger != m_trigger) {
            m_trigger = trigger;
            emit triggerDescriptionChanged(m_trigger);
        }
    }
}

void ShortcutPortal::configure()
{
    if (!canConfigure())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService),
                                                       QString::fromLatin1(portalPath), shortcutsInterface,
                                                       QStringLiteral("ConfigureShortcuts"));
    call.setArguments({QVariant::fromValue(QDBusObjectPath(m_session)), QString(), QVariantMap{}});
    // The reply is not looked at; a trigger changed in the dialog comes back through
    // ShortcutsChanged.
    m_bus.asyncCall(call);
}

void ShortcutPortal::fail(const QString &error)
{
    // Said once, not again at every binding that fails the same way.
    if (m_lastError != error)
        qCInfo(lcShortcutPortal, "%s", qUtf8Printable(error));
    // Error and session are settled before setState, because its signals may run slots that read
    // lastError or call bind at once.
    m_lastError = error;
    m_session.clear();
    setState(State::idle);
}

void ShortcutPortal::lose(const QString &error)
{
    // An idle portal has no session or pending binding to lose, so the last error stays as it was.
    if (m_state == State::idle)
        return;
    // Raised before fail, so that replies still under way for the lost binding find an outdated
    // generation and cannot revive it.
    ++m_generation;
    fail(error);
}

void ShortcutPortal::setState(State state)
{
    // The old answers are read before m_state changes and the signals go out after it. From
    // binding to bound both signals are emitted, boundChanged first; from binding to idle only
    // bindingFinished; from bound to idle only boundChanged.
    const bool wasBound = isBound();
    const bool wasBinding = isBinding();
    m_state = state;
    if (wasBound != isBound())
        emit boundChanged(isBound());
    if (wasBinding && !isBinding())
        emit bindingFinished();
}

} // namespace qelo::platform
