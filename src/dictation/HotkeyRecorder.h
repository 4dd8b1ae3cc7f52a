#pragma once

#include "app/Hotkey.h"

#include <QObject>
#include <QString>

#include <optional>

namespace qelo::app {
class AppSettings;
}

namespace qelo::dictation {

class HotkeyManager;

// Chooses a new dictation hotkey from the keyboard. While it listens the global hotkey is suspended; pressing
// and releasing a modifier key (told apart left from right by its scan code) makes it the hotkey, a key
// pressed with at least one of Ctrl, Alt, Shift or Super makes that combination the hotkey, and Escape or a
// second start ends listening without a change. Main thread only.
class HotkeyRecorder : public QObject
{
    Q_OBJECT

public:
    HotkeyRecorder(app::AppSettings &settings, HotkeyManager &hotkeys, QObject *parent = nullptr);
    ~HotkeyRecorder() override;

    bool isRecording() const { return m_recording; }
    // "按下快捷鍵…" while listening, else the stored hotkey's text.
    QString displayText() const;

    // Starts listening, or ends it when listening already.
    void startListening();
    void stopListening();
    // A key of the keyboard while listening: `nativeKeycode` is the X keycode, `modifiers` the matched bits
    // (app::ModifierFlag) held with it.
    void handleKey(bool down, quint32 nativeKeycode, quint64 modifiers);

signals:
    void recordingChanged(bool recording);
    void displayTextChanged();

private:
    app::AppSettings &m_settings;
    HotkeyManager &m_hotkeys;
    bool m_recording = false;
    std::optional<app::ModifierKey> m_pendingModifier;
};

// The matched modifier bits of Qt's modifiers (Meta is the Super key).
quint64 modifierFlags(Qt::KeyboardModifiers modifiers);

} // namespace qelo::dictation
