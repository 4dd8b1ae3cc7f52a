/*
 * Turns key events into the stored hotkey. A session begins in startListening, which suspends the
 * hotkey manager, and handleKey then translates X keycodes into the app's own key codes and writes
 * the chosen hotkey to the settings. Sessions end through stopListening, which resumes the
 * manager, so the two calls must stay paired.
 */
#include "dictation/HotkeyRecorder.h"

#include "app/AppSettings.h"
#include "dictation/HotkeyManager.h"

namespace qelo::dictation {

namespace {

constexpr quint16 escapeKey = 53;

// Codes of the keys that only change modifiers (either side's Shift, Ctrl, Alt, Super, Caps Lock, fn).
bool isModifierKeyCode(quint16 keyCode)
{
    return keyCode >= 54 && keyCode <= 63;
}

std::optional<app::ModifierKey> modifierKeyWithCode(quint16 keyCode)
{
    for (app::ModifierKey key : app::allModifierKeys) {
        if (app::virtualKeyCode(key) == keyCode)
            return key;
    }
    return std::nullopt;
}

} // namespace

quint64 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= app::ModifierFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= app::ModifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= app::ModifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= app::ModifierFlag::command;
    return flags;
}

HotkeyRecorder::HotkeyRecorder(app::AppSettings &settings, HotkeyManager &hotkeys, QObject *parent)
    : QObject(parent), m_settings(settings), m_hotkeys(hotkeys)
{
    connect(&settings, &app::AppSettings::hotkeyChanged, this, &HotkeyRecorder::displayTextChanged);
}

HotkeyRecorder::~HotkeyRecorder()
{
    // Ending a running session here resumes the manager, so the manager must outlive this object.
    stopListening();
}

QString HotkeyRecorder::displayText() const
{
    return m_recording ? tr("按下快捷鍵…") : m_settings.hotkey().displayText();
}

void HotkeyRecorder::startListening()
{
    if (m_recording) {
        stopListening();
        return;
    }
    m_recording = true;
    // A session ended by Escape can leave a modifier pending; its release must not count in the
    // next session.
    m_pendingModifier.reset();
    m_hotkeys.setSuspended(true);
    emit recordingChanged(true);
    emit displayTextChanged();
}

void HotkeyRecorder::stopListening()
{
    if (!m_recording)
        return;
    // Cleared before the signals go out, so a slot that calls displayText already gets the stored
    // hotkey.
    m_recording = false;
    m_hotkeys.setSuspended(false);
    emit recordingChanged(false);
    emit displayTextChanged();
}

void HotkeyRecorder::handleKey(bool down, quint32 nativeKeycode, quint64 modifiers)
{
    // The cast below keeps only eight bits: keycode 265 would pass for 9.
    if (!m_recording || nativeKeycode > 255)
        return;
    const std::optional<quint16> keyCode = app::keyCodeForXKeycode(quint8(nativeKeycode));
    if (!keyCode)
        return;
    if (down && *keyCode == escapeKey) {
        stopListening();
        return;
    }
    if (const auto key = modifierKeyWithCode(*keyCode)) {
        if (down) {
            m_pendingModifier = key;
        } else if (m_pendingModifier == key) {
            // Only the release of the modifier that went down last counts.
            m_settings.setHotkey(app::Hotkey::modifier(*key));
            stopListening();
        }
        return;
    }
    const quint64 held = modifiers & app::ModifierFlag::matched;
    // Modifier keys missing from allModifierKeys get this far and must not become a combination's
    // main key. A key with no matched modifier held is ignored and listening goes on.
    if (down && !isModifierKeyCode(*keyCode) && held != 0) {
        m_settings.setHotkey(app::Hotkey::combo(*keyCode, held));
        stopListening();
    }
}

} // namespace qelo::dictation
