#pragma once

#include "app/SettingsEnums.h"
#include "audio/SoundPlayer.h"
#include "dictation/HotkeyManager.h"
#include "dictation/TextInserter.h"
#include "platform/DisplayServer.h"
#include "speech/SpeechTranscriber.h"
#include "text/TextProcessor.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace qelo::app {
class AppSettings;
}
namespace qelo::audio {
class SampleBuffer;
}
namespace qelo::platform {
class Clipboard;
class InputSynthesizer;
class KeyboardTap;
} // namespace qelo::platform
namespace qelo::store {
class StoreContext;
}

namespace qelo::dictation {

class Clock;
class Microphone;
class ScheduledCall;

// What dictation asks of the program's other services. The service container fills these in.
struct DictationServices
{
    // Whether the engine of the selected speech model is ready; a recording starts only then.
    std::function<bool()> transcriberIsReady;
    // Whether that engine is loading its model (absent: never). The container tells the controller when the
    // engine's state changes (transcriberStateChanged()).
    std::function<bool()> transcriberIsLoading;
    // The transcriber for a language: the language's specialist model when it is or becomes ready, else the
    // selected model's engine. The engine outlives the dictation that uses it.
    std::function<QFuture<speech::SpeechTranscriber *>(app::SpokenLanguage)> readyTranscriber;
    // The recognition options of the settings, word timings off (vocabulary terms when they are a prompt).
    std::function<speech::TranscriptionOptions()> transcriptionOptions;
    // Starts loading the language's specialist model when it is downloaded; returns at once.
    std::function<void(app::SpokenLanguage)> preloadSpecialist;
    // The dictation text pipeline. Runs on a worker thread, blocks, never fails; stops early on request.
    std::function<text::DictationResult(const QString &text, const std::optional<QString> &language,
                                        std::stop_token stop)>
        processDictation;
    std::function<void(audio::SoundKind, app::SoundStyle)> playSound;
    // Where dictations are kept when history is on; may be null.
    store::StoreContext *store = nullptr;
    // Told after the accessibility wait installed the hotkey, so the permission state can be read again.
    std::function<void()> permissionsChanged;
};

// The desktop seams dictation works through; `system()` gives the real ones (and names keys by the X
// server's layout), tests pass fakes.
struct DictationDevices
{
    std::unique_ptr<platform::KeyboardTap> keyboard; // may be null: no global hotkey
    // The desktop's shortcuts portal (Wayland sessions); used instead of `keyboard` when set.
    std::unique_ptr<platform::ShortcutPortal> shortcuts;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<platform::InputSynthesizer> input;
    std::unique_ptr<platform::Clipboard> clipboard;
    std::unique_ptr<Clock> clock;

    static DictationDevices system();
};

// The state machine of dictation: hotkey, capsule and tray clicks become a recording, the recording becomes
// text in the focused application and a dictation record in the history. Main thread only.
class DictationController : public QObject
{
    Q_OBJECT

public:
    struct Phase
    {
        // `preparing`: a command asked for a recording that starts once the speech model has loaded.
        enum class Kind { recording, failed, idle, transcribing, done, preparing };

        Kind kind = Kind::idle;
        QDateTime since;  // recording only
        QString message;  // failed and preparing only

        static Phase idle() { return {}; }
        static Phase recording(QDateTime since) { return {Kind::recording, std::move(since), {}}; }
        static Phase failed(QString message) { return {Kind::failed, {}, std::move(message)}; }
        static Phase transcribing() { return {Kind::transcribing, {}, {}}; }
        static Phase done() { return {Kind::done, {}, {}}; }
        static Phase preparing(QString message) { return {Kind::preparing, {}, std::move(message)}; }

        friend bool operator==(const Phase &, const Phase &) = default;
    };

    static constexpr int levelWindow = 28;
    static constexpr double holdThreshold = 0.35;
    static constexpr double shortestHold = 0.2;
    static constexpr double interruptionGrace = 1.0;
    static constexpr double shortestRecording = 0.3;
    static constexpr double doneReset = 1.8;
    static constexpr double copiedOnlyReset = 6.0;
    static constexpr double failedReset = 4.0;
    static constexpr double accessibilityPoll = 2.0;
    // A key combination another program holds is tried again after 2 s, then twice as long each time, up to
    // once a minute: its holder seldom lets go soon.
    static constexpr double longestTakenHotkeyRetry = 60.0;
    static constexpr int titleLength = 40;
    static constexpr int sampleRate = 16000;

    DictationController(app::AppSettings &settings, DictationServices services, DictationDevices devices,
                        QObject *parent = nullptr);
    ~DictationController() override;

    Phase phase() const { return m_phase; }
    QList<float> levels() const { return m_levels; }
    std::optional<QString> lastText() const { return m_lastText; }
    bool lastNeedsAccessibility() const { return m_lastNeedsAccessibility; }
    // Whether the last text left on the clipboard can be pasted in every window (see InsertionOutcome).
    bool lastCopyReachesEveryWindow() const { return m_lastCopyReachesEveryWindow; }
    HotkeyManager &hotkeys() { return *m_hotkeys; }
    // How the hotkey and the dictated text travel in this session right now.
    platform::HotkeyRoad hotkeyRoad() const;
    platform::TypingRoad typingRoad() const;
    Clock &clock() { return *m_clock; }

    // Copies the stored hotkey into the manager and starts its tap (start-up, and when input synthesis
    // becomes possible).
    void installHotkey();

    void handleHotkey(HotkeyManager::Event event);
    // The command line's dictation actions, which the desktop's own shortcut settings can bind: start and
    // stop bound to a key's press and release give hold-to-talk, toggle gives press-to-talk. A start while the
    // speech model is still loading waits for it (preparing) and records as soon as it is ready; a stop or
    // toggle meanwhile calls the recording off.
    enum class Command { toggle, start, stop };
    void runCommand(Command command);
    // The engine of the selected model changed its state: a recording that waits for it starts (or fails).
    void transcriberStateChanged();
    // Asks the desktop again for the hotkey and the typing it refused or withdrew (its portals).
    void retryDesktopAccess();
    void startRecording();
    // Call only while recording.
    void stopAndTranscribe();
    void cancel();
    void dismiss();
    void fail(const QString &message);
    // Quitting: pastes still waiting to give the clipboard back do so now (while it still holds the pasted
    // text), and the dictations they carry are stored at once rather than after the wait.
    void finishInsertions();

signals:
    void phaseChanged(const qelo::dictation::DictationController::Phase &phase);
    void levelsChanged(const QList<float> &levels);
    void lastTextChanged(const std::optional<QString> &text);
    void lastNeedsAccessibilityChanged(bool needsAccessibility);
    void roadsChanged();

private:
    void setPhase(const Phase &phase);
    void setLevels(const QList<float> &levels);
    void pushLevel(float level, quint64 recording);
    void scheduleReset(double seconds);
    void waitForAccessibility();
    void stopMicrophone();
    void cancelWork();
    double secondsSince(const QDateTime &time) const;
    bool transcriberLoading() const;

    void transcribe(std::vector<float> samples, std::optional<QString> appName);
    void recognize(speech::SpeechTranscriber *transcriber, std::shared_ptr<const std::vector<float>> samples,
                   speech::TranscriptionOptions options, std::optional<QString> appName, quint64 work);
    void process(const QString &cleaned, std::optional<QString> language, qsizetype sampleCount,
                 std::optional<QString> appName, quint64 work);
    void insert(const QString &cleaned, const text::DictationResult &result, std::optional<QString> language,
                qsizetype sampleCount, std::optional<QString> appName, quint64 work);
    void saveDictation(const QString &cleaned, const text::DictationResult &result,
                       const std::optional<QString> &language, qsizetype sampleCount,
                       const std::optional<QString> &appName);

    app::AppSettings &m_settings;
    DictationServices m_services;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Microphone> m_microphone;
    std::unique_ptr<platform::InputSynthesizer> m_input;
    std::unique_ptr<platform::Clipboard> m_clipboard;
    std::unique_ptr<TextInserter> m_inserter;
    std::unique_ptr<HotkeyManager> m_hotkeys;
    std::shared_ptr<audio::SampleBuffer> m_buffer;
    QThreadPool m_workers;

    Phase m_phase;
    QList<float> m_levels;
    std::optional<QString> m_lastText;
    bool m_lastNeedsAccessibility = false;
    bool m_lastCopyReachesEveryWindow = true;
    std::optional<QDateTime> m_pressStartedAt;
    bool m_startedOnThisPress = false;
    std::optional<QString> m_targetAppName;

    // Each recording and each transcription has its number; what arrives for an older one is dropped.
    quint64 m_recording = 0;
    quint64 m_work = 0;
    std::shared_ptr<std::stop_source> m_workStop;
    QFuture<speech::TranscriptionResult> m_recognition;
    std::unique_ptr<ScheduledCall> m_resetCall;
    std::unique_ptr<ScheduledCall> m_accessibilityCall;
    double m_takenHotkeyRetry = accessibilityPoll;
    // The history records of insertions whose clipboard restore is still pending, by insertion number.
    std::map<quint64, std::function<void()>> m_pendingSaves;
    quint64 m_lastInsertion = 0;
};

// Samples of the start sound dropped from the head of every recording, by sound style (16 kHz).
qsizetype chimeSampleCount(app::SoundStyle style);

} // namespace qelo::dictation

Q_DECLARE_METATYPE(qelo::dictation::DictationController::Phase)
