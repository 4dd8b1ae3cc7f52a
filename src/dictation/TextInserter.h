#pragma once

#include "app/SettingsEnums.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <memory>

namespace qelo::platform {
class Clipboard;
class InputSynthesizer;
} // namespace qelo::platform

namespace qelo::dictation {

class Clock;
class ScheduledCall;

struct InsertionOutcome
{
    enum class Kind { copied, pasted };

    Kind kind = Kind::copied;
    // Paste was wanted but cannot be typed here (no input synthesis, or the keystroke would reach another
    // display server than the clipboard); the text waits on the clipboard.
    bool needsAccessibility = false;
    // The copied text is on the clipboard that every window of the session reads. On a Wayland session without a
    // road to the compositor's clipboard only X windows can paste it.
    bool reachesEveryWindow = true;

    static InsertionOutcome copied(bool needsAccessibility, bool reachesEveryWindow = true)
    {
        return {Kind::copied, needsAccessibility, reachesEveryWindow};
    }
    static InsertionOutcome pasted() { return {Kind::pasted, false, true}; }

    friend bool operator==(const InsertionOutcome &, const InsertionOutcome &) = default;
};

// Whether a synthesized Ctrl+V would paste what the program writes to `clipboard`: input can be typed, and the
// keystroke goes to the display server whose clipboard that is.
bool canPaste(const platform::Clipboard &clipboard, const platform::InputSynthesizer &input);

// How long the pasted text stays on the clipboard before the user's content is put back.
inline constexpr double clipboardRestoreDelay = 0.45;

// Puts dictated text into the focused application: through the clipboard and a synthesized Ctrl+V, or only
// onto the clipboard. Main thread only; the restore wait never blocks the event loop.
class TextInserter : public QObject
{
    Q_OBJECT

public:
    TextInserter(platform::Clipboard &clipboard, platform::InputSynthesizer &input, Clock &clock,
                 QObject *parent = nullptr);
    ~TextInserter() override;

    // Finishes once the text is pasted and, with `restore`, the clipboard given back (0.45 s later, and only
    // while the clipboard still holds the pasted text). An empty text touches nothing.
    QFuture<InsertionOutcome> insertText(const QString &text, app::InsertionMethod method, bool restore);

    // Gives the clipboard back at once for every paste still waiting for its restore (quitting); their
    // futures finish.
    void restoreNow();

    // The dictation hotkey's own key (hotkey model code), which the synthesized paste must not press.
    void setHotkeyKey(std::optional<quint16> keyCode) { m_hotkeyKey = keyCode; }

private:
    platform::Clipboard &m_clipboard;
    platform::InputSynthesizer &m_input;
    Clock &m_clock;
    struct PendingRestore
    {
        std::unique_ptr<ScheduledCall> call;
        std::function<void()> restore;
    };
    // The pending restores; destroying the inserter cancels them.
    std::map<quint64, PendingRestore> m_restores;
    quint64 m_lastRestore = 0;
    std::optional<quint16> m_hotkeyKey;
};

} // namespace qelo::dictation
