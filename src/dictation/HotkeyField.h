#pragma once

#include "design/Motion.h"
#include "design/Theme.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

namespace qelo::design {
class FocusHalo;
}

namespace qelo::dictation {

class HotkeyRecorder;

// What the hotkey field shows in one state.
struct HotkeyFieldState
{
    bool recording = false;
    bool hovered = false;
    bool focused = false;
    bool enabled = true;
};

// The hotkey field's colours and strokes for a state and appearance. No halo: `halo` is transparent.
struct HotkeyFieldLook
{
    QColor fill;
    QColor border;
    double borderWidth = 1;
    QColor icon;
    QColor text;
    QColor halo;

    static HotkeyFieldLook of(HotkeyFieldState state, design::Appearance appearance);
    friend bool operator==(const HotkeyFieldLook &, const HotkeyFieldLook &) = default;
};

// The field of the dictation settings that shows the hotkey and records a new one on a click: a keyboard
// glyph and the hotkey's name in a rounded box, which turns blue with a halo while it listens. While it
// listens it holds the keyboard, so the keys pressed reach no other window or control.
class HotkeyField : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 132;
    static constexpr int fieldHeight = 36;
    static constexpr int padding = 12;
    static constexpr int iconSize = 16;
    static constexpr int spacing = 8;
    static constexpr double radius = 6;
    static constexpr double haloRadius = 10;

    explicit HotkeyField(HotkeyRecorder &recorder, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    HotkeyFieldState state() const;
    // How far the listening look has come in (0 at rest, 1 listening); it follows the recorder with an
    // animation unless motion is reduced.
    double listeningProgress() const { return m_listening.value(); }
    bool haloLit() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void recordingChanged(bool recording);
    void refresh();
    // The look of the moment: the rest and listening looks blended by the running animations.
    HotkeyFieldLook currentLook() const;

    HotkeyRecorder &m_recorder;
    design::AnimatedValue m_listening;
    design::AnimatedValue m_hover;
    bool m_hovered = false;
    QPointer<design::FocusHalo> m_halo;
};

} // namespace qelo::dictation
