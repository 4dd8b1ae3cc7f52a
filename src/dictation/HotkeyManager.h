#pragma once

#include "app/Hotkey.h"
#include "platform/KeyboardTap.h"
#include "platform/ShortcutPortal.h"

#include <QObject>

#include <memory>
#include <optional>

namespace qelo::dictation {

// Watches the session's keyboard for the dictation hotkey and reports it as four events. A single-modifier
// hotkey is only listened to; a key combination is grabbed, so the focused application never receives its press;
// while a recording runs Escape is grabbed too. In a Wayland session the desktop's shortcuts portal stands in
// for the tap: its activation and deactivation are the press and release (Escape cannot be taken there).
// Main thread only.
class HotkeyManager : public QObject
{
    Q_OBJECT

public:
    enum class Event {
        pressed,
        released,
        // Another key went down while a single-modifier hotkey was held: the modifier is part of a shortcut.
        interrupted,
        escape,
    };
    Q_ENUM(Event)

    // `tap` may be null (no X display): the manager then never starts.
    HotkeyManager(std::unique_ptr<platform::KeyboardTap> tap, const app::Hotkey &hotkey, QObject *parent = nullptr);
    // With a portal the hotkey comes from the desktop, which binds it (`start` asks it to) and may give it
    // another trigger than the stored hotkey.
    HotkeyManager(std::unique_ptr<platform::ShortcutPortal> portal, const app::Hotkey &hotkey,
                  QObject *parent = nullptr);
    ~HotkeyManager() override;

    // Starts the tap and grabs the hotkey. True when the tap runs afterwards; false when there is no tap or
    // the key combination is held by another program (then `lastError` says so and a later call retries).
    bool start();
    bool hasTap() const { return m_hasTap; }
    // The desktop's shortcuts portal, when the hotkey comes through it; else null.
    platform::ShortcutPortal *portal() const { return m_portal.get(); }
    std::optional<QString> lastError() const { return m_portal ? m_portal->lastError() : m_lastError; }
    // The key combination is held by another program: its grab was refused.
    bool isTaken() const { return m_taken; }

    app::Hotkey hotkey() const { return m_hotkey; }
    // Also lets go of a held hotkey (isDown false) and moves the grab to the new key combination.
    void setHotkey(const app::Hotkey &hotkey);
    bool isDown() const { return m_isDown; }
    void setDown(bool down) { m_isDown = down; }
    bool capturesEscape() const { return m_capturesEscape; }
    void setCapturesEscape(bool captures);
    // While suspended nothing is reported and no key is taken from other applications.
    bool isSuspended() const { return m_isSuspended; }
    void setSuspended(bool suspended);

signals:
    void hotkeyEvent(qelo::dictation::HotkeyManager::Event event);
    void hasTapChanged(bool hasTap);
    void takenChanged(bool taken);

private:
    void handle(const platform::KeyEvent &event);
    void handleListened(const platform::KeyEvent &event);
    void handleGrabbed(const platform::KeyEvent &event);
    void applyGrabs();
    void setHasTap(bool hasTap);
    void report(Event event);

    void followPortal();

    std::unique_ptr<platform::KeyboardTap> m_tap;
    std::unique_ptr<platform::ShortcutPortal> m_portal;
    app::Hotkey m_hotkey;
    bool m_started = false;
    bool m_hasTap = false;
    bool m_isDown = false;
    bool m_capturesEscape = false;
    bool m_isSuspended = false;
    bool m_escapeGrabbed = false;
    std::optional<QString> m_lastError;
    bool m_taken = false;
};

} // namespace qelo::dictation
