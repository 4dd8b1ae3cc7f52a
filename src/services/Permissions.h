#pragma once

#include "platform/DisplayServer.h"
#include "platform/PermissionProbe.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace qelo::services {

// What the desktop allows dictation: the microphone, and the hotkey with typing into other windows
// ("accessibility": both work, through the X server or through the desktop's portals). Refreshed at start,
// whenever the program becomes active, after a microphone request and while a poll watches for input to
// become possible. The microphone is first looked at when someone asks for its state: opening a sound device sets
// up the whole media stack, which the program's start has no need of. From then on it is looked at again only
// when its answer can have changed (capture devices plugged in, removed or switched on, a request),
// since every look opens the device and lights the desktop's microphone indicator. The looks run on a thread of
// their own, which lives on with the media stack they set up, so that a slow device never stops the window; until
// a look answers, the state is the one last seen, in this run or, given somewhere to keep it, the one before.
// Lives on the main thread.
class Permissions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qelo::services::Permissions::State microphone READ microphone NOTIFY microphoneChanged)
    Q_PROPERTY(qelo::services::Permissions::State accessibility READ accessibility NOTIFY accessibilityChanged)

public:
    // `checking`: a first look is under way and nothing was seen before it (the microphone only).
    enum class State { granted, denied, notDetermined, checking };
    Q_ENUM(State)

    // The settings that an "open settings" action stands for.
    enum class Pane { microphone, accessibility };

    static constexpr int pollChecks = 240;
    static constexpr std::chrono::milliseconds pollInterval{500};

    // The program's instance over the system's probe, made on first use.
    static Permissions &shared();

    // `memory`, when given, keeps the microphone's last answer for the next run.
    explicit Permissions(std::unique_ptr<platform::PermissionProbe> probe, QSettings *memory = nullptr,
                         QObject *parent = nullptr);
    ~Permissions() override;

    // The microphone as last seen; the first call starts the first look.
    State microphone();
    State accessibility() const { return m_accessibility; }
    // How the hotkey and the typing travel: what dictation noted last, else what the probe sees of the X server.
    platform::HotkeyRoad hotkeyRoad() const;
    platform::TypingRoad typingRoad() const;
    // Told by dictation whenever either road changes.
    void noteRoads(platform::HotkeyRoad hotkey, platform::TypingRoad typing);
    // Asks the desktop again for what it refused or withdrew (its portals); set by whoever owns dictation.
    void setRetryAccess(std::function<void()> retry) { m_retryAccess = std::move(retry); }
    // Looks again, asks the desktop again where it can be asked, and keeps looking for a while.
    void requestAccessibility();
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
    // The command line the desktop's shortcut settings bind ("qelo --dictation toggle"), as shown in a text.
    static QString dictationCommand(const QString &action);
    // The two abilities in words, one line each ("快捷鍵：…", "輸入文字：…").
    static QString roadsText(platform::HotkeyRoad hotkey, platform::TypingRoad typing);
    // What the user can do about the abilities a session lacks; empty when it has both.
    static QString advice(platform::HotkeyRoad hotkey, platform::TypingRoad typing, platform::DisplayServer session);

signals:
    void microphoneChanged(qelo::services::Permissions::State state);
    void accessibilityChanged(qelo::services::Permissions::State state);
    void hotkeyProblemChanged();
    void roadsChanged();

private:
    void setMicrophone(State state);
    // Starts a look on the microphone's thread; its answer arrives on this one.
    void lookAtMicrophone();
    void takeMicrophoneAnswer(platform::PermissionProbe::Microphone answer);
    void setAccessibility(State state);
    void pollOnce();

    std::unique_ptr<platform::PermissionProbe> m_probe;
    QSettings *m_memory = nullptr;
    // Where the probe opens the microphone, made by the first look; `m_microphoneContext` lives there.
    std::unique_ptr<QThread> m_microphoneThread;
    QObject *m_microphoneContext = nullptr;
    State m_microphone = State::notDetermined;
    State m_accessibility = State::notDetermined;
    std::optional<QString> m_hotkeyProblem;
    bool m_inputSynthesis = false;
    struct Roads
    {
        platform::HotkeyRoad hotkey;
        platform::TypingRoad typing;
    };
    std::optional<Roads> m_roads;
    std::function<void()> m_retryAccess;
    QTimer m_poll;
    int m_pollChecks = 0;
};

} // namespace qelo::services
