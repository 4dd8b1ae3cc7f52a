#pragma once

#include "app/Hotkey.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace qelo::platform {

// The dictation shortcut through the desktop's GlobalShortcuts portal (Wayland sessions): one session with one
// shortcut, which the desktop binds to a trigger of its choosing, offered the user's hotkey. Its activation and
// deactivation are the hotkey's press and release. Main thread only.
class ShortcutPortal : public QObject
{
    Q_OBJECT

public:
    static constexpr auto shortcutId = "dictation";

    explicit ShortcutPortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~ShortcutPortal() override;

    // Opens the session and binds the shortcut, offering `preferred` as its trigger (or, where the desktop's
    // trigger form cannot name it, `defaultTrigger`); `bound` reports the outcome. Does nothing while a binding is
    // under way or a session is bound. Once asked, the shortcut is bound again by itself whenever the portal
    // service (re)appears.
    void bind(const app::Hotkey &preferred);
    bool isBound() const { return m_state == State::bound; }
    // Bound, but the desktop assigned no key to the shortcut: pressing nothing starts a dictation.
    bool isBoundWithoutKey() const { return isBound() && m_trigger.isEmpty(); }
    bool isBinding() const { return m_state == State::binding; }
    // Why the last binding failed: no portal, refused, or the session was lost.
    std::optional<QString> lastError() const { return m_lastError; }
    // The trigger the desktop assigned, as the desktop describes it ("Ctrl+Alt+D"); empty when it gave none.
    QString triggerDescription() const { return m_trigger; }
    // The portal has its own dialog for changing the trigger (version 2 and later).
    bool canConfigure() const { return isBound() && m_version >= 2; }
    // Opens the desktop's dialog for changing the trigger.
    void configure();
    // Lets the next `bind` ask again after the user refused the shortcut.
    void allowAskingAgain() { m_refused = false; }

signals:
    void boundChanged(bool bound);
    // A binding has its answer, bound or not.
    void bindingFinished();
    void triggerDescriptionChanged(const QString &trigger);
    void activated();
    void deactivated();

private:
    enum class State { idle, binding, bound };

    void createSession(const app::Hotkey &preferred);
    void bindShortcut(const app::Hotkey &preferred);
    void takeShortcuts(const QVariant &shortcuts);
    void fail(const QString &error);
    void lose(const QString &error);
    void setState(State state);
    bool isOurs(const QDBusMessage &message) const;

    QDBusConnection m_bus;
    State m_state = State::idle;
    QString m_session;
    uint m_version = 0;
    QString m_trigger;
    std::optional<QString> m_lastError;
    std::optional<app::Hotkey> m_wanted;
    bool m_refused = false;
    quint64 m_generation = 0;
};

// The trigger offered to the desktop for a hotkey in the portal's trigger form ("CTRL+ALT+d",
// "LOGO+space"); none for a single modifier key, which that form cannot name.
std::optional<QString> portalTrigger(const app::Hotkey &hotkey);

// The trigger offered for a hotkey the form cannot name (the default Right Alt alone): a combination that
// desktops leave free, so that the shortcut gets a key instead of none.
inline constexpr auto defaultPortalTrigger = "CTRL+ALT+space";

} // namespace qelo::platform
