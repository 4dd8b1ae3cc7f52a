#pragma once

#include <QPushButton>

namespace qelo::dictation {

class HotkeyRecorder;

// The field of the dictation settings that shows the hotkey and records a new one on a click. While it
// listens it holds the keyboard, so the keys pressed reach no other window or control.
class HotkeyField : public QPushButton
{
    Q_OBJECT

public:
    explicit HotkeyField(HotkeyRecorder &recorder, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void recordingChanged(bool recording);

    HotkeyRecorder &m_recorder;
};

} // namespace qelo::dictation
