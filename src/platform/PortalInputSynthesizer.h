#pragma once

#include "platform/InputSynthesizer.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

namespace qelo::platform {

// Types Ctrl+V through the desktop's RemoteDesktop portal (Wayland sessions): one session with a keyboard,
// which the desktop asks the user to allow once; the portal's restore token lets later sessions start without
// asking again. The keys go to the compositor as key symbols, so the paste follows the desktop's own layout.
// Main thread only.
class PortalInputSynthesizer final : public QObject, public InputSynthesizer
{
    Q_OBJECT

public:
    struct TokenStore
    {
        std::function<QString()> load;
        std::function<void(const QString &)> save;
    };

    PortalInputSynthesizer(TokenStore tokens, QDBusConnection bus = QDBusConnection::sessionBus(),
                           QObject *parent = nullptr);
    ~PortalInputSynthesizer() override;

    // Starts the session (the desktop may ask the user); `keyboardChanged` tells the outcome. Does nothing
    // while a start is under way or a keyboard is granted.
    void start();
    bool isStarting() const { return m_state == State::starting; }
    // The typing session's handle, empty without one; whether the desktop gave it the clipboard too.
    QString session() const { return m_session; }
    bool hasClipboard() const { return m_clipboard; }
    // Keys of a paste are still on their way to the desktop.
    bool isPasting() const { return m_sending || !m_keys.empty(); }

    bool canSynthesizeInput() const override { return m_state == State::granted; }
    DisplayServer keystrokeServer() const override { return DisplayServer::wayland; }
    void postPaste(std::optional<quint16> keyToAvoid) override;
    // A Wayland desktop does not tell other programs which window is active.
    std::optional<QString> activeApplicationName() const override { return std::nullopt; }
    void onAvailabilityChange(std::function<void()> handler) override { m_availabilityChanged = std::move(handler); }
    void requestAccess() override { start(); }

signals:
    void keyboardChanged(bool granted);

private:
    enum class State { idle, starting, granted };

    void selectDevices();
    void requestClipboard();
    void startSession();
    void fail(const QString &error);
    void sendNextKey();
    void setState(State state);

    struct Key
    {
        int keysym = 0;
        bool down = false;
        quint64 paste = 0; // none for a release that lets go of a key left held
    };

    TokenStore m_tokens;
    std::function<void()> m_availabilityChanged;
    QDBusConnection m_bus;
    State m_state = State::idle;
    QString m_session;
    bool m_clipboard = false;
    quint64 m_generation = 0;
    // The keys waiting to be sent, one at a time: the desktop's service hands separate calls to the compositor
    // from several threads, so a key goes out only once the one before it was answered.
    std::deque<Key> m_keys;
    bool m_sending = false;
    // The keys the desktop took as pressed and has not yet taken as released, in the order they went down.
    QList<int> m_pressed;
    quint64 m_pastes = 0;
};

} // namespace qelo::platform
