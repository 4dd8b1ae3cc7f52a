#include "dictation/HotkeyField.h"

#include "dictation/HotkeyRecorder.h"

#include <QKeyEvent>

namespace qelo::dictation {

HotkeyField::HotkeyField(HotkeyRecorder &recorder, QWidget *parent) : QPushButton(parent), m_recorder(recorder)
{
    setText(recorder.displayText());
    setMinimumSize(132, 36);
    connect(this, &QPushButton::clicked, &recorder, &HotkeyRecorder::startListening);
    connect(&recorder, &HotkeyRecorder::displayTextChanged, this, [this] { setText(m_recorder.displayText()); });
    connect(&recorder, &HotkeyRecorder::recordingChanged, this, &HotkeyField::recordingChanged);
}

void HotkeyField::recordingChanged(bool recording)
{
    if (recording) {
        setFocus();
        grabKeyboard();
    } else {
        releaseKeyboard();
    }
}

bool HotkeyField::event(QEvent *event)
{
    if (m_recorder.isRecording()) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept(); // no shortcut of the window fires while listening
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat()) {
                m_recorder.handleKey(event->type() == QEvent::KeyPress, key->nativeScanCode(),
                                     modifierFlags(key->modifiers()));
            }
            return true;
        }
        default:
            break;
        }
    }
    return QPushButton::event(event);
}

void HotkeyField::hideEvent(QHideEvent *event)
{
    // Leaving the page ends listening and lifts the suspension of the global hotkey.
    m_recorder.stopListening();
    QPushButton::hideEvent(event);
}

} // namespace qelo::dictation
