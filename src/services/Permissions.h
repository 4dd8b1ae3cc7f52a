#pragma once

#include "platform/PermissionProbe.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace qelo::services {

// What the desktop allows dictation: the microphone, and typing into other programs ("accessibility": an X11
// session that can synthesize input and in which the dictation hotkey could be installed). Refreshed at start,
// whenever the program becomes active, after a microphone request and while a poll watches for input to
// become possible. The microphone is first looked at when someone asks for its state: opening a sound device sets
// up the whole media stack, which the program's start has no need of. Lives on the main thread.
class Permissions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qelo::services::Permissions::State microphone READ microphone NOTIFY microphoneChanged)
    Q_PROPERTY(qelo::services::Permissions::State accessibility READ accessibility NOTIFY accessibilityChanged)

public:
    enum class State { granted, denied, notDetermined };
    Q_ENUM(State)

    // The settings that an "open settings" action stands for.
    enum class Pane { microphone, accessibility, audioCapture };

    static constexpr int pollChecks = 240;
    static constexpr std::chrono::milliseconds pollInterval{500};

    // The program's instance over the system's probe, made on first use.
    static Permissions &shared();

    explicit Permissions(std::unique_ptr<platform::PermissionProbe> probe, QObject *parent = nullptr);

    // Looks at the microphone the first time it is asked.
    State microphone();
    State accessibility() const { return m_accessibility; }
    // Why the hotkey cannot be used, when installing it failed; shown with the accessibility state.
    std::optional<QString> hotkeyProblem() const { return m_hotkeyProblem; }

    void refresh();
    // There is nothing to ask on this desktop: a denied microphone opens the sound settings, anything else is
    // looked at again.
    void requestMicrophone();
    // Watches for input synthesis becoming possible, up to pollChecks times; restarts a running poll.
    void pollAccessibility();
    bool isPolling() const { return m_poll.isActive(); }
    // Opens the desktop's sound settings tool. When none is installed, answers the text to show in its place.
    std::optional<QString> openPrivacySettings(Pane pane);

    // Told by whoever installs the dictation hotkey. A failure shows as accessibility denied, with `problem`,
    // until an install succeeds.
    void noteHotkeyInstall(bool installed, const QString &problem = {});

    // The text shown in place of a settings tool that is not installed.
    static QString explanation(Pane pane);

signals:
    void microphoneChanged(qelo::services::Permissions::State state);
    void accessibilityChanged(qelo::services::Permissions::State state);
    void hotkeyProblemChanged();

private:
    void setMicrophone(State state);
    void probeMicrophone();
    void setAccessibility(State state);
    void pollOnce();

    std::unique_ptr<platform::PermissionProbe> m_probe;
    State m_microphone = State::notDetermined;
    State m_accessibility = State::notDetermined;
    std::optional<QString> m_hotkeyProblem;
    bool m_inputSynthesis = false;
    bool m_microphoneWatched = false;
    QTimer m_poll;
    int m_pollChecks = 0;
};

} // namespace qelo::services
