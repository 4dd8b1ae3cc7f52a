#pragma once

#include "platform/DisplayServer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qelo::platform {

// Typing into other applications on the desktop. Main thread only.
class InputSynthesizer
{
public:
    virtual ~InputSynthesizer() = default;

    // Input can be synthesized: an X11 session whose server has XTest and XInput2.
    virtual bool canSynthesizeInput() const = 0;
    // The display server the keystrokes go to. A paste is typed only where the clipboard is that server's.
    virtual DisplayServer keystrokeServer() const = 0;
    // Releases every modifier key still held, then types Ctrl+V into the focused window (Ctrl+Shift+V where the
    // synthesizer can tell that the window is a terminal's). `keyToAvoid` (in the
    // hotkey model's numbering) is the dictation hotkey's own key: the paste presses the other Ctrl key when
    // it is Left Ctrl, so that the global tap does not hear its own paste as the hotkey.
    virtual void postPaste(std::optional<quint16> keyToAvoid) = 0;
    // The application class of the active window ("firefox", "kate"), or none.
    virtual std::optional<QString> activeApplicationName() const = 0;
    // Calls `handler` whenever canSynthesizeInput changes by itself (a desktop granting or withdrawing input);
    // a synthesizer whose ability is fixed never calls it.
    virtual void onAvailabilityChange(std::function<void()> handler) { Q_UNUSED(handler); }
    // Asks the desktop again for input it refused or withdrew; nothing where there is nobody to ask.
    virtual void requestAccess() {}
};

// Whether the program whose windows have the application class `applicationClass` (WM_CLASS) is a terminal that
// pastes with Ctrl+Shift+V: there Ctrl+V would arrive as a literal ^V.
bool pastesWithShift(const QString &applicationClass);

// The X11 synthesizer (XTest); without a display it can synthesize nothing. Its keys reach X clients only: under
// a Wayland session (XWayland) they miss every Wayland window.
std::unique_ptr<InputSynthesizer> createX11InputSynthesizer();

// A synthesizer that tests drive: it counts the pastes it is asked for.
class FakeInputSynthesizer final : public InputSynthesizer
{
public:
    bool canSynthesizeInput() const override { return m_available; }
    DisplayServer keystrokeServer() const override { return m_server; }
    void postPaste(std::optional<quint16> keyToAvoid) override
    {
        ++m_pasteCount;
        m_avoided = keyToAvoid;
    }
    std::optional<QString> activeApplicationName() const override { return m_activeApplication; }

    void setAvailable(bool available) { m_available = available; }
    void setKeystrokeServer(DisplayServer server) { m_server = server; }
    void setActiveApplication(std::optional<QString> name) { m_activeApplication = std::move(name); }
    int pasteCount() const { return m_pasteCount; }
    std::optional<quint16> lastAvoidedKey() const { return m_avoided; }

private:
    bool m_available = true;
    DisplayServer m_server = DisplayServer::x11;
    std::optional<QString> m_activeApplication;
    int m_pasteCount = 0;
    std::optional<quint16> m_avoided;
};

} // namespace qelo::platform
