/*
 * Carries a dictation from a hotkey or command through recording, recognition and text processing
 * to insertion and history. The phase decides what each event does, and a change of phase is
 * announced by a signal. Audio collects in a shared buffer until the recording stops; then a chain
 * of futures takes it on, each step returning to the controller's thread before the next. Every
 * transcription has a work number, and a step whose number is no longer current drops its result,
 * which is how cancelling and starting anew work. Delays go through the injected clock, so a
 * manual clock can drive them.
 */
#include "dictation/DictationController.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "audio/SampleBuffer.h"
#include "common/Graphemes.h"
#include "dictation/Clock.h"
#include "dictation/Microphone.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"
#include "platform/KeyboardTap.h"
#include "platform/PortalClipboard.h"
#include "platform/PortalInputSynthesizer.h"
#include "speech/TranscriptCleaner.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qelo::dictation {

Q_LOGGING_CATEGORY(lcDictation, "qelo.dictation")

namespace {
// Where the desktop's remembered consent to typing (the remote desktop portal's restore token) is kept.
constexpr auto typingConsentKey = "typingPortalRestoreToken";
} // namespace

// How many samples stopAndTranscribe() cuts from the front of a recording, because the start chime
// plays while the microphone is already open. At 16 000 samples a second, blip's 2560 are 160 ms.
// A style without a chime cuts nothing.
qsizetype chimeSampleCount(app::SoundStyle style)
{
    switch (style) {
    case app::SoundStyle::blip:
        return 2560;
    case app::SoundStyle::analog:
        return 3200;
    case app::SoundStyle::wood:
        return 3520;
    case app::SoundStyle::glass:
        return 4000;
    case app::SoundStyle::chip:
        return 1920;
    case app::SoundStyle::soft:
        return 800;
    case app::SoundStyle::system:
        return 1920;
    case app::SoundStyle::off:
        return 0;
    }
    return 0;
}

// Builds the devices for the running session: portals under Wayland, otherwise the X11 tap and
// synthesizer. The input is made before the clipboard because the portal clipboard is built on the
// typing session and takes over the system clipboard.
DictationDevices DictationDevices::system()
{
    DictationDevices devices;
    platform::installX11KeyNames();
    if (platform::sessionDisplayServer() == platform::DisplayServer::wayland) {
        // XWayland sees the keys and takes the keystrokes of X windows only: the desktop's portals serve both.
        devices.shortcuts = std::make_unique<platform::ShortcutPortal>();
        auto input = std::make_unique<platform::PortalInputSynthesizer>(platform::PortalInputSynthesizer::TokenStore{
            .load = [] { return app::standardSettings().value(QLatin1StringView(typingConsentKey)).toString(); },
            .save = [](const QString &token) {
                app::standardSettings().setValue(QLatin1StringView(typingConsentKey), token);
            }});
        // One consent dialog at a time: typing is asked for once the shortcut's binding has its answer, unless
        // the desktop remembers the consent and asks nothing.
        if (app::standardSettings().value(QLatin1StringView(typingConsentKey)).toString().isEmpty())
            QObject::connect(devices.shortcuts.get(), &platform::ShortcutPortal::bindingFinished, input.get(),
                             &platform::PortalInputSynthesizer::start, Qt::SingleShotConnection);
        else
            input->start();
        // The connection above was made with the raw pointers, which stay valid when ownership
        // moves into `devices`.
        devices.input = std::move(input);
    } else {
        devices.keyboard = platform::createX11KeyboardTap();
        devices.input = platform::createX11InputSynthesizer();
    }
    devices.microphone = createMicRecorderMicrophone();
    devices.clipboard = platform::createSystemClipboard();
    // The typing session carries the Wayland clipboard where the desktop gives it one.
    if (auto *typing = dynamic_cast<platform::PortalInputSynthesizer *>(devices.input.get()))
        devices.clipboard = std::make_unique<platform::PortalSessionClipboard>(*typing, std::move(devices.clipboard));
    devices.clock = std::make_unique<SystemClock>();
    return devices;
}

DictationController::DictationController(app::AppSettings &settings, DictationServices services,
                                         DictationDevices devices, QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_services(std::move(services)),
      m_clock(devices.clock ? std::move(devices.clock) : std::make_unique<SystemClock>()),
      m_microphone(std::move(devices.microphone)),
      m_input(std::move(devices.input)),
      m_clipboard(std::move(devices.clipboard)),
      m_buffer(std::make_shared<audio::SampleBuffer>()),
      m_levels(levelWindow, 0.0f)
{
    // The clock has a fallback, but these three must be supplied by the caller.
    Q_ASSERT(m_microphone && m_input && m_clipboard);
    // One thread, so text pipelines run one after another, and one that was cancelled but has not
    // yet returned holds up the next.
    m_workers.setMaxThreadCount(1);
    // The inserter works with these three objects by reference, so they must exist before it is
    // made.
    m_inserter = std::make_unique<TextInserter>(*m_clipboard, *m_input, *m_clock);
    // A shortcut portal takes precedence: when one is given, the keyboard tap is not used.
    m_hotkeys = devices.shortcuts
                    ? std::make_unique<HotkeyManager>(std::move(devices.shortcuts), settings.hotkey())
                    : std::make_unique<HotkeyManager>(std::move(devices.keyboard), settings.hotkey());
    m_input->onAvailabilityChange([this] {
        emit roadsChanged();
        waitForAccessibility();
    });
    // Tells the inserter which key the user may be holding when text is pasted. This matters for a
    // hotkey that is a lone modifier; any other hotkey clears the setting.
    const auto avoidHotkeyInPaste = [this](const app::Hotkey &hotkey) {
        m_inserter->setHotkeyKey(hotkey.isModifier() ? std::optional(app::virtualKeyCode(hotkey.modifierKey()))
                                                     : std::nullopt);
    };
    avoidHotkeyInPaste(settings.hotkey());
    connect(m_hotkeys.get(), &HotkeyManager::hotkeyEvent, this, &DictationController::handleHotkey);
    // Losing the tap starts the wait for a new one. Gaining it is reported here for the portal
    // only, as its answer arrives later; the X11 tap is reported by waitForAccessibility() itself.
    connect(m_hotkeys.get(), &HotkeyManager::hasTapChanged, this, [this](bool hasTap) {
        emit roadsChanged();
        if (!hasTap)
            waitForAccessibility();
        else if (m_hotkeys->portal() && m_services.permissionsChanged)
            m_services.permissionsChanged(); // the desktop bound it after the wait had moved on
    });
    // A key the desktop assigns (or takes away) makes the hotkey work (or not).
    if (platform::ShortcutPortal *portal = m_hotkeys->portal())
        connect(portal, &platform::ShortcutPortal::triggerDescriptionChanged, this, &DictationController::roadsChanged);
    // A hotkey chosen in the settings takes effect at once; the installed tap stays.
    connect(&settings, &app::AppSettings::hotkeyChanged, this,
            [this, avoidHotkeyInPaste](const app::Hotkey &hotkey) {
                // A new hotkey may be free even though the old one was taken, so the retry delay
                // starts again from its shortest.
                m_takenHotkeyRetry = accessibilityPoll;
                m_hotkeys->setHotkey(hotkey);
                avoidHotkeyInPaste(hotkey);
            });
    // A delay of zero puts the first attempt after the constructor, so its owner can connect to
    // the signals before they are emitted.
    m_accessibilityCall = m_clock->after(0, [this] { waitForAccessibility(); });
}

// Waits for a running text pipeline to return. Stop is requested first, so a pipeline that heeds
// its token can end early; its result is dropped in either case.
DictationController::~DictationController()
{
    stopMicrophone();
    cancelWork();
    m_workers.waitForDone();
}

// The key is marked as up before the tap starts, so a press remembered from before does not count
// as still held.
void DictationController::installHotkey()
{
    m_hotkeys->setHotkey(m_settings.hotkey());
    m_hotkeys->setDown(false);
    m_hotkeys->start();
}

// Tries to get the hotkey working and, on X11, schedules itself again until it does. Having a tap
// ends the wait and resets the retry delay; hasTapChanged starts it again if the tap is lost.
void DictationController::waitForAccessibility()
{
    m_accessibilityCall.reset();
    if (m_hotkeys->hasTap()) {
        m_takenHotkeyRetry = accessibilityPoll;
        return;
    }
    // The portal binds the shortcut again by itself whenever its service appears: it is asked once, not
    // polled.
    if (m_hotkeys->portal()) {
        installHotkey();
        return;
    }
    // The X11 tap needs the same server extensions as typing.
    if (m_input->canSynthesizeInput()) {
        installHotkey();
        if (m_hotkeys->hasTap()) {
            if (m_services.permissionsChanged)
                m_services.permissionsChanged();
            return;
        }
    }
    // Input synthesis may come (an X11 session) and a refused key combination may be let go by its holder.
    double wait = accessibilityPoll;
    // A hotkey held by another program is retried ever more rarely: the waits are the poll
    // interval, then twice and four times that, up to the longest retry. Other causes keep the
    // plain interval.
    if (m_hotkeys->isTaken()) {
        wait = m_takenHotkeyRetry;
        m_takenHotkeyRetry = std::min(m_takenHotkeyRetry * 2, longestTakenHotkeyRetry);
    }
    m_accessibilityCall = m_clock->after(wait, [this] { waitForAccessibility(); });
}

// The tap is checked first, so a portal that has bound nothing yet still counts as command only.
platform::HotkeyRoad DictationController::hotkeyRoad() const
{
    if (!m_hotkeys->hasTap())
        return platform::HotkeyRoad::commandOnly;
    if (const platform::ShortcutPortal *portal = m_hotkeys->portal())
        return portal->isBoundWithoutKey() ? platform::HotkeyRoad::portalWithoutKey : platform::HotkeyRoad::portal;
    return platform::HotkeyRoad::x11;
}

platform::TypingRoad DictationController::typingRoad() const
{
    if (!canPaste(*m_clipboard, *m_input))
        return platform::TypingRoad::copyOnly;
    return m_input->keystrokeServer() == platform::DisplayServer::wayland ? platform::TypingRoad::portal
                                                                          : platform::TypingRoad::x11;
}

double DictationController::secondsSince(const QDateTime &time) const
{
    return time.msecsTo(m_clock->now()) / 1000.0;
}

// Turns key events into actions according to the phase and dictation mode. The flag
// m_startedOnThisPress links a release to its press: a release ends a recording only if that same
// press began it. Without it, letting go of a key pressed for another reason would end a recording
// it did not start.
void DictationController::handleHotkey(HotkeyManager::Event event)
{
    using Kind = Phase::Kind;
    switch (event) {
    case HotkeyManager::Event::pressed:
        m_pressStartedAt = m_clock->now();
        switch (m_phase.kind) {
        case Kind::transcribing:
            m_startedOnThisPress = false;
            break;
        // Pressing again while the model loads takes back the wish to record.
        case Kind::preparing:
            cancel();
            m_startedOnThisPress = false;
            break;
        // In toggle mode and in the mixed mode a second press ends the recording. In hold-to-talk
        // it changes nothing.
        case Kind::recording:
            if (m_settings.dictationMode() != app::DictationMode::holdToTalk)
                stopAndTranscribe();
            m_startedOnThisPress = false;
            break;
        case Kind::idle:
        case Kind::done:
        case Kind::failed:
            startRecording();
            // Set even if the start failed; the release then finds a phase other than recording
            // and returns.
            m_startedOnThisPress = true;
            break;
        }
        break;
    case HotkeyManager::Event::released: {
        if (m_phase.kind != Kind::recording || !m_startedOnThisPress)
            return;
        const double held = m_pressStartedAt ? secondsSince(*m_pressStartedAt) : 0.0;
        switch (m_settings.dictationMode()) {
        // Here the length of the press decides: released at or after the threshold, it was a hold
        // and ends the recording; released sooner, it was a tap and recording goes on until the
        // next press.
        case app::DictationMode::both:
            if (held >= holdThreshold)
                stopAndTranscribe();
            break;
        // A hold that is too short counts as accidental and is thrown away without being
        // transcribed.
        case app::DictationMode::holdToTalk:
            if (held < shortestHold)
                cancel();
            else
                stopAndTranscribe();
            break;
        case app::DictationMode::toggle:
            break;
        }
        break;
    }
    // Only an interruption soon after the start discards the recording; later, there may be speech
    // in it worth keeping.
    case HotkeyManager::Event::interrupted:
        if (m_phase.kind == Kind::recording && m_startedOnThisPress && secondsSince(m_phase.since) < interruptionGrace)
            cancel();
        break;
    case HotkeyManager::Event::escape:
        cancel();
        break;
    }
}

// The command counterpart of handleHotkey(). While recording or preparing, `start` is ignored
// because the wish is already met, and any other command ends it. A running transcription is left
// alone.
void DictationController::runCommand(Command command)
{
    switch (m_phase.kind) {
    case Phase::Kind::recording:
        if (command != Command::start)
            stopAndTranscribe();
        return;
    case Phase::Kind::preparing:
        if (command != Command::start)
            cancel();
        return;
    case Phase::Kind::transcribing:
        return;
    case Phase::Kind::idle:
    case Phase::Kind::done:
    case Phase::Kind::failed:
        break;
    }
    if (command == Command::stop)
        return;
    if (!transcriberLoading()) {
        startRecording();
        return;
    }
    // Drops the timer left by an earlier result, which could otherwise cut short the display of a
    // later one.
    m_resetCall.reset();
    setPhase(Phase::preparing(tr("載入模型中…")));
}

// Must be called when the transcriber's state changes, or a dictation waiting in `preparing` stays
// there. If loading ended without a usable model, startRecording() finds that out and reports it.
void DictationController::transcriberStateChanged()
{
    if (m_phase.kind == Phase::Kind::preparing && !transcriberLoading())
        startRecording();
}

// Readiness outweighs loading, so a model that is usable while another loads does not hold up a
// dictation. A service that was not supplied counts as false.
bool DictationController::transcriberLoading() const
{
    return m_services.transcriberIsLoading && m_services.transcriberIsLoading()
           && !(m_services.transcriberIsReady && m_services.transcriberIsReady());
}

void DictationController::retryDesktopAccess()
{
    if (platform::ShortcutPortal *portal = m_hotkeys->portal()) {
        // A shortcut the desktop bound without a key gets one in the desktop's own dialog.
        if (portal->isBoundWithoutKey() && portal->canConfigure())
            portal->configure();
        portal->allowAskingAgain();
        m_hotkeys->start();
    }
    m_input->requestAccess();
}

// Starts the microphone first and shows the recording only once that has succeeded, so a failure
// goes straight to the failed phase. A model still loading is an error here; waiting for it is
// left to runCommand().
void DictationController::startRecording()
{
    m_resetCall.reset();
    if (!m_services.transcriberIsReady || !m_services.transcriberIsReady()) {
        fail(speech::message(transcriberLoading() ? speech::TranscriptionError::modelLoading
                                                  : speech::TranscriptionError::noModel));
        return;
    }
    m_buffer->clear();
    // Read now rather than at insertion, so the history names the application that was active when
    // speaking began.
    m_targetAppName = m_input->activeApplicationName();
    // Numbers the recording, so levels still queued from an earlier one can be told apart in
    // pushLevel().
    const quint64 recording = ++m_recording;
    // The sample callback holds the shared buffer and not the controller, so it needs nothing from
    // the controller to store audio. The level callback hands its value to the controller's thread
    // through a queued call.
    auto started = m_microphone->start(
        m_settings.microphoneUID(),
        [buffer = m_buffer](std::vector<float> samples) { buffer->append(samples); },
        [this, recording](float level) {
            QMetaObject::invokeMethod(this, [this, level, recording] { pushLevel(level, recording); },
                                      Qt::QueuedConnection);
        });
    if (!started) {
        fail(started.error());
        return;
    }
    setLevels(QList<float>(levelWindow, 0.0f));
    if (m_services.preloadSpecialist)
        m_services.preloadSpecialist(m_settings.spokenLanguage());
    // Escape is taken before the recording is shown, so an Escape pressed as soon as it shows cancels it.
    m_hotkeys->setCapturesEscape(true);
    setPhase(Phase::recording(m_clock->now()));
    if (m_services.playSound)
        m_services.playSound(audio::SoundKind::start, m_settings.soundStyle());
}

// Closes the microphone before taking the samples, then cuts off the chime and measures what is
// left. With the wood chime, 8000 samples become 4480, fewer than the 4800 needed, so the phase
// returns to idle without a stop sound or an error.
void DictationController::stopAndTranscribe()
{
    stopMicrophone();
    m_hotkeys->setCapturesEscape(false);
    std::vector<float> samples = m_buffer->takeAll();
    const auto chime = size_t(chimeSampleCount(m_settings.soundStyle()));
    // The minimum covers a recording shorter than the chime, which ends up empty.
    samples.erase(samples.begin(), samples.begin() + qsizetype(std::min(chime, samples.size())));
    // Under 0.3 s, compared in whole samples: 4800 samples are exactly long enough.
    if (samples.size() * 10 < size_t(3 * sampleRate)) {
        setPhase(Phase::idle());
        return;
    }
    if (m_services.playSound)
        m_services.playSound(audio::SoundKind::stop, m_settings.soundStyle());
    setPhase(Phase::transcribing());
    transcribe(std::move(samples), m_targetAppName);
}

// Ends whatever is going on, in any phase. Text whose insertion has begun is not taken back:
// insert() still records it but no longer touches the phase.
void DictationController::cancel()
{
    stopMicrophone();
    m_buffer->clear();
    m_hotkeys->setCapturesEscape(false);
    cancelWork();
    setPhase(Phase::idle());
}

void DictationController::dismiss()
{
    if (m_phase.kind != Phase::Kind::done && m_phase.kind != Phase::Kind::failed)
        return;
    m_resetCall.reset();
    setPhase(Phase::idle());
}

void DictationController::fail(const QString &message)
{
    stopMicrophone();
    m_hotkeys->setCapturesEscape(false);
    setPhase(Phase::failed(message));
    if (m_services.playSound)
        m_services.playSound(audio::SoundKind::error, m_settings.soundStyle());
    scheduleReset(failedReset);
}

// Storing the new handle destroys the old one, so at most one reset is pending. The phase is
// checked when the time comes, because a new dictation may have begun by then.
void DictationController::scheduleReset(double seconds)
{
    m_resetCall = m_clock->after(seconds, [this] {
        if (m_phase.kind == Phase::Kind::done || m_phase.kind == Phase::Kind::failed)
            setPhase(Phase::idle());
    });
}

// The oldest level leaves as the new one enters, so the list keeps its length of `levelWindow`.
void DictationController::pushLevel(float level, quint64 recording)
{
    if (recording != m_recording || m_phase.kind != Phase::Kind::recording)
        return;
    QList<float> levels = m_levels;
    levels.removeFirst();
    levels.append(level);
    setLevels(levels);
}

void DictationController::stopMicrophone()
{
    m_microphone->stop();
}

// The number goes up before anything is cancelled, so handlers set off by the cancellation already
// see themselves as outdated and leave the phase alone.
void DictationController::cancelWork()
{
    ++m_work;
    if (m_workStop)
        m_workStop->request_stop();
    m_workStop.reset();
    m_recognition.cancel();
    m_recognition = {};
}

void DictationController::transcribe(std::vector<float> samples, std::optional<QString> appName)
{
    // A transcription still running for an earlier recording is stopped and whatever it still reports is
    // dropped.
    cancelWork();
    const quint64 work = m_work;
    m_workStop = std::make_shared<std::stop_source>();
    speech::TranscriptionOptions options;
    options.language = m_settings.spokenLanguage();
    // These options replace the ones above entirely, language included, which is why word
    // timestamps are switched off afterwards.
    if (m_services.transcriptionOptions)
        options = m_services.transcriptionOptions();
    options.wordTimestamps = false;
    // Shared, so passing the audio along the chain copies a pointer and not the samples.
    auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
    if (!m_services.readyTranscriber) {
        fail(speech::message(speech::TranscriptionError::noModel));
        return;
    }
    // The transcriber may become ready much later, so recognize() checks the work number again
    // before using it.
    m_services.readyTranscriber(options.language)
        .then(this,
              [this, shared, options, appName, work](speech::SpeechTranscriber *transcriber) {
                  recognize(transcriber, shared, options, appName, work);
              })
        // A controller being destroyed cancels what it waits for, and Qt runs this handler from inside its
        // destruction: the guard is empty by then.
        .onCanceled(this, [self = QPointer(this), work] {
            if (self && work == self->m_work)
                self->setPhase(Phase::idle());
        });
}

void DictationController::recognize(speech::SpeechTranscriber *transcriber,
                                    std::shared_ptr<const std::vector<float>> samples,
                                    speech::TranscriptionOptions options, std::optional<QString> appName,
                                    quint64 work)
{
    if (work != m_work)
        return;
    if (!transcriber) {
        fail(speech::message(speech::TranscriptionError::noModel));
        return;
    }
    // Kept in a member so that cancelWork() can cancel the recognition while it runs.
    m_recognition = transcriber->transcribe(QList<float>(samples->begin(), samples->end()), options);
    const auto count = qsizetype(samples->size());
    m_recognition
        .then(this,
              [this, count, appName, work](const speech::TranscriptionResult &result) {
                  if (work != m_work)
                      return;
                  if (!result) {
                      fail(result.error().message);
                      return;
                  }
                  const QString cleaned = speech::cleanTranscription(result->text);
                  // Nothing is left after cleaning, for example when nothing was said; the
                  // dictation ends quietly instead of inserting empty text.
                  if (cleaned.isEmpty()) {
                      setPhase(Phase::idle());
                      return;
                  }
                  process(cleaned, result->language, count, appName, work);
              })
        // A controller being destroyed cancels what it waits for, and Qt runs this handler from inside its
        // destruction: the guard is empty by then.
        .onCanceled(this, [self = QPointer(this), work] {
            if (self && work == self->m_work)
                self->setPhase(Phase::idle());
        });
}

// Runs the text pipeline on the worker thread, or inserts the cleaned text as it is when there is
// none.
void DictationController::process(const QString &cleaned, std::optional<QString> language, qsizetype sampleCount,
                                  std::optional<QString> appName, quint64 work)
{
    auto pipeline = m_services.processDictation;
    if (!pipeline) {
        insert(cleaned, text::DictationResult{cleaned, std::nullopt}, language, sampleCount, appName, work);
        return;
    }
    // The job captures copies and a stop token but not the controller, so it shares no controller
    // state across threads. The token belongs to this work, and cancelWork() signals it.
    QtConcurrent::run(&m_workers,
                      [pipeline, cleaned, language, stop = m_workStop->get_token()] {
                          return pipeline(cleaned, language, stop);
                      })
        .then(this, [this, cleaned, language, sampleCount, appName, work](const text::DictationResult &result) {
            if (work != m_work)
                return;
            insert(cleaned, result, language, sampleCount, appName, work);
        });
}

void DictationController::insert(const QString &cleaned, const text::DictationResult &result,
                                 std::optional<QString> language, qsizetype sampleCount,
                                 std::optional<QString> appName, quint64 work)
{
    // A translation, where there is one, is what gets inserted; the history keeps both texts.
    const QString toInsert = result.translation.value_or(result.text);
    // The text reaches the clipboard or the application now, so it is kept in the history even when the
    // dictation is cancelled meanwhile or the program quits before the clipboard is given back.
    const quint64 insertion = ++m_lastInsertion;
    // Stored under the insertion's own number so that either the end of the insertion or
    // finishInsertions() can run it. The history setting is read at that moment, not now.
    m_pendingSaves[insertion] = [this, cleaned, result, language, sampleCount, appName] {
        if (m_settings.saveHistory())
            saveDictation(cleaned, result, language, sampleCount, appName);
    };
    m_inserter->insertText(toInsert, m_settings.insertionMethod(), m_settings.restoreClipboard())
        .then(this, [this, insertion, work, toInsert](InsertionOutcome outcome) {
            if (m_lastText != toInsert) {
                m_lastText = toInsert;
                emit lastTextChanged(m_lastText);
            }
            const bool needsAccessibility =
                outcome.kind == InsertionOutcome::Kind::copied && outcome.needsAccessibility;
            if (m_lastNeedsAccessibility != needsAccessibility) {
                m_lastNeedsAccessibility = needsAccessibility;
                emit lastNeedsAccessibilityChanged(needsAccessibility);
            }
            m_lastCopyReachesEveryWindow = outcome.reachesEveryWindow;
            // extract() yields nothing if finishInsertions() has already run this save, so a
            // dictation is not stored twice.
            if (auto save = m_pendingSaves.extract(insertion))
                save.mapped()();
            // A dictation cancelled or followed by a new one during the insertion leaves the phase to it.
            if (work != m_work)
                return;
            setPhase(Phase::done());
            scheduleReset(m_lastNeedsAccessibility ? copiedOnlyReset : doneReset);
        });
}

// Completes at once what insertions would still do later: gives the clipboard back and writes the
// outstanding history entries.
void DictationController::finishInsertions()
{
    m_inserter->restoreNow();
    // The map is emptied before the saves run, so an insertion that ends afterwards finds no entry
    // of its own.
    for (auto &[insertion, save] : std::exchange(m_pendingSaves, {}))
        save();
}

// Writes one history entry, with the start of the processed text as its title, cut at whole
// graphemes. Without a store it does nothing, and a failed save is logged without disturbing the
// dictation.
void DictationController::saveDictation(const QString &cleaned, const text::DictationResult &result,
                                        const std::optional<QString> &language, qsizetype sampleCount,
                                        const std::optional<QString> &appName)
{
    if (!m_services.store)
        return;
    auto *record = new store::Transcript(store::TranscriptKind::dictation, common::graphemePrefix(result.text, titleLength));
    record->setRawText(cleaned);
    record->setText(result.text);
    record->setTranslatedText(result.translation);
    record->setDetectedLanguage(language);
    // Counts the samples left after the chime was cut: 48 000 of them give 3 s.
    record->setDuration(double(sampleCount) / sampleRate);
    record->setAppName(appName);
    m_services.store->insert(record);
    if (auto saved = m_services.store->save(); !saved)
        qCWarning(lcDictation) << "the dictation could not be saved:" << saved.error().description;
}

// The phase is stored before the signal goes out, so a receiver that asks the controller sees the
// new one. Setting an equal phase emits nothing.
void DictationController::setPhase(const Phase &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged(m_phase);
}

// Unchanged levels, as in steady silence, cause no signal and so no needless redraw.
void DictationController::setLevels(const QList<float> &levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    emit levelsChanged(m_levels);
}

} // namespace qelo::dictation
