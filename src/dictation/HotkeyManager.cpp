/*
 * Turns key events from a keyboard tap, or signals from the shortcuts portal, into pressed,
 * released, interrupted and escape events. Tap events pass through handle() to the grabbed or the
 * listened branch; both roads share m_isDown, so a release is reported only after a press. On the
 * tap road the set of grabs is worked out anew from the hotkey, the suspension and the wish for
 * Escape whenever one of them changes, but not before start() has started the tap.
 */
#include "dictation/HotkeyManager.h"

namespace qelo::dictation {

namespace {
constexpr quint16 escapeKey = 53;
}

HotkeyManager::HotkeyManager(std::unique_ptr<platform::KeyboardTap> tap, const app::Hotkey &hotkey, QObject *parent)
    : QObject(parent), m_tap(std::move(tap)), m_hotkey(hotkey)
{}

// A null portal leaves the manager with no source of keys, and start() then returns false.
HotkeyManager::HotkeyManager(std::unique_ptr<platform::ShortcutPortal> portal, const app::Hotkey &hotkey,
                             QObject *parent)
    : QObject(parent), m_portal(std::move(portal)), m_hotkey(hotkey)
{
    if (m_portal)
        followPortal();
}

HotkeyManager::~HotkeyManager() = default;

// Losing the binding clears m_isDown, or the first activation after a new binding would be taken
// for a repeat and dropped. Suspension blocks new activations only: a press reported before it
// still gets its release.
void HotkeyManager::followPortal()
{
    connect(m_portal.get(), &platform::ShortcutPortal::boundChanged, this, [this](bool bound) {
        if (!bound)
            m_isDown = false;
        setHasTap(bound);
    });
    connect(m_portal.get(), &platform::ShortcutPortal::activated, this, [this] {
        if (m_isSuspended || m_isDown)
            return;
        m_isDown = true;
        report(Event::pressed);
    });
    connect(m_portal.get(), &platform::ShortcutPortal::deactivated, this, [this] {
        if (!m_isDown)
            return;
        m_isDown = false;
        report(Event::released);
    });
}

// False is not always a failure: with the portal the answer is still to come, and with a running
// tap it means the combination was refused. Returns at once when the hotkey is already held.
bool HotkeyManager::start()
{
    if (m_hasTap)
        return true;
    if (m_portal) {
        // The binding answers later, through boundChanged.
        m_portal->bind(m_hotkey);
        return false;
    }
    if (!m_tap) {
        m_lastError = QStringLiteral("There is no X11 display to watch the keyboard on.");
        return false;
    }
    auto started = m_tap->start([this](const platform::KeyEvent &event) { handle(event); });
    if (!started) {
        m_lastError = started.error().description;
        return false;
    }
    // Must be set before applyGrabs(), which does nothing until then.
    m_started = true;
    applyGrabs();
    return m_hasTap;
}

// The pressed state is cleared even for an unchanged hotkey, because a release of the old key
// would no longer be recognised as belonging to the new one.
void HotkeyManager::setHotkey(const app::Hotkey &hotkey)
{
    m_isDown = false;
    if (hotkey == m_hotkey)
        return;
    m_hotkey = hotkey;
    applyGrabs();
}

void HotkeyManager::setCapturesEscape(bool captures)
{
    if (captures == m_capturesEscape)
        return;
    m_capturesEscape = captures;
    applyGrabs();
}

void HotkeyManager::setSuspended(bool suspended)
{
    if (suspended == m_isSuspended)
        return;
    m_isSuspended = suspended;
    applyGrabs();
}

// Hands the tap the whole list of wanted grabs, then reads back which it holds, since one can be
// refused while another succeeds. If Escape is refused but the combination is held, m_lastError is
// set and the manager still counts as having its tap. A modifier hotkey needs no grab, so it
// counts as held.
void HotkeyManager::applyGrabs()
{
    // On the portal road m_started stays false, so the null m_tap is not touched below.
    if (!m_started)
        return;
    QList<platform::KeyGrab> wanted;
    std::optional<platform::KeyGrab> combo;
    if (!m_isSuspended) {
        if (m_hotkey.isCombo()) {
            combo = platform::KeyGrab{m_hotkey.keyCode(), m_hotkey.modifiers() & app::ModifierFlag::matched};
            wanted.append(*combo);
        }
        if (m_capturesEscape)
            wanted.append(platform::KeyGrab{escapeKey, 0, true});
    }
    const auto result = m_tap->setGrabs(wanted);
    const QList<platform::KeyGrab> held = m_tap->grabs();
    m_escapeGrabbed = m_capturesEscape && !m_isSuspended && held.contains(platform::KeyGrab{escapeKey, 0, true});
    // A suspended manager holds no grab on purpose; only a refused hotkey grab leaves it without a tap.
    const bool hotkeyHeld = !combo || held.contains(*combo);
    m_lastError = result ? std::nullopt : std::optional<QString>(result.error().description);
    // m_taken is updated before either signal goes out, so a slot of hasTapChanged already sees
    // both values in step.
    const bool wasTaken = m_taken;
    m_taken = !hotkeyHeld;
    // Said once when the key becomes taken, not at every try while it stays so.
    if (m_taken && !wasTaken)
        qWarning("dictation hotkey %s cannot be grabbed: %s", qPrintable(m_hotkey.displayText()),
                 qPrintable(m_lastError.value_or(QString())));
    setHasTap(hotkeyHeld);
    if (m_taken != wasTaken)
        emit takenChanged(m_taken);
}

void HotkeyManager::setHasTap(bool hasTap)
{
    if (hasTap == m_hasTap)
        return;
    m_hasTap = hasTap;
    emit hasTapChanged(hasTap);
}

void HotkeyManager::handle(const platform::KeyEvent &event)
{
    if (m_isSuspended)
        return;
    if (event.source == platform::KeyEvent::Source::grabbed)
        handleGrabbed(event);
    else
        handleListened(event);
}

// Escape cancels unless the hotkey is itself a combination on the Escape key; then it falls
// through and is handled as the hotkey.
void HotkeyManager::handleGrabbed(const platform::KeyEvent &event)
{
    if (event.keyCode == escapeKey && !(m_hotkey.isCombo() && m_hotkey.keyCode() == escapeKey)) {
        if (event.down && !event.autoRepeat && m_capturesEscape)
            report(Event::escape);
        return;
    }
    if (!m_hotkey.isCombo() || event.keyCode != m_hotkey.keyCode())
        return;
    if (event.down) {
        constexpr quint64 matched = app::ModifierFlag::matched;
        // Modifiers must match exactly within the mask: one more held is another combination,
        // while bits outside the mask are ignored. Repeats are dropped, so holding the key reports
        // a single press.
        if ((event.modifiers & matched) != (m_hotkey.modifiers() & matched) || event.autoRepeat)
            return;
        m_isDown = true;
        report(Event::pressed);
    } else if (m_isDown) {
        // Released with or without its modifiers still held.
        m_isDown = false;
        report(Event::released);
    }
}

// For a modifier hotkey, pressing it and then a letter reports pressed, then interrupted. The
// later release of the modifier finds m_isDown false and reports nothing.
void HotkeyManager::handleListened(const platform::KeyEvent &event)
{
    if (!m_hotkey.isModifier()) {
        // A key combination's press arrives through its grab; its release, once the grab has let the keyboard go,
        // is heard here.
        if (!event.down && m_isDown && event.keyCode == m_hotkey.keyCode()) {
            m_isDown = false;
            report(Event::released);
        }
        return;
    }
    if (event.keyCode == app::virtualKeyCode(m_hotkey.modifierKey())) {
        // The key itself, told apart from its twin on the other side by its own code: releasing it while the
        // twin stays held is still a release.
        if (event.down && !event.autoRepeat && !m_isDown) {
            m_isDown = true;
            report(Event::pressed);
        } else if (!event.down && m_isDown) {
            m_isDown = false;
            report(Event::released);
        }
        return;
    }
    // Only a fresh press of an ordinary key interrupts; adding a second modifier, or letting go of
    // a key held from before, does not.
    if (!event.down || event.isModifierKey || event.autoRepeat)
        return;
    // Without this an Escape that is already reported as escape would also count as an
    // interruption. When its grab was refused, Escape interrupts like other keys.
    if (event.keyCode == escapeKey && m_escapeGrabbed)
        return; // reported through its grab
    if (m_isDown) {
        m_isDown = false;
        report(Event::interrupted);
    }
}

void HotkeyManager::report(Event event)
{
    emit hotkeyEvent(event);
}

} // namespace qelo::dictation
