/*
 * Builds the speech engines, text services, dictation controller, job queue and recorders, joins
 * them through callbacks, and takes them down in order at quit. create() opens the store first and
 * hands it to the constructor, which makes the engines before the objects whose callbacks use
 * them. Dictation and the queue both get their engine as a future from readyTranscriber(),
 * answered at once, after the selected model has loaded, or by a wait for a language specialist.
 * State changes of the two general engines are passed on as speechStateChanged, which dictation
 * and those waits listen to. Text work on worker threads reads locked copies of settings and
 * records.
 */
#include "services/AppServices.h"

#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "audio/SoundPlayer.h"
#include "common/StartupTrace.h"
#include "dictation/Clock.h"
#include "dictation/Microphone.h"
#include "hub/HubCache.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "llm/HubModelDownloader.h"
#include "llm/LLMService.h"
#include "llm/LocalModelProvider.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"
#include "platform/KeyboardTap.h"
#include "speech/SpeakerDiarizer.h"
#include "speech/WhisperEngine.h"
#include "speech/WhisperModelManager.h"
#include "store/ModelContainer.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"
#include "services/Permissions.h"
#include "services/SummaryGeneration.h"
#include "subtitles/ReadingLimits.h"
#include "subtitles/TranscriptSubtitles.h"
#include "text/StoreSources.h"
#include "text/Summarizer.h"
#include "text/TextProcessor.h"
#include "text/Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>
#include <QSettings>
#include <QTimer>

#include <mutex>

namespace qelo::services {

// Quiet unless asked for (QT_LOGGING_RULES="qelo.services.debug=true"): what the services are doing.
Q_LOGGING_CATEGORY(lcServices, "qelo.services", QtInfoMsg)

using speech::LoadState;
using speech::SpeechEngineKind;
using speech::SpeechModelInfo;

// How long the end of the program waits for stopped summaries: the model hears a stop within one token, so this
// is only met by a model that no longer answers, and a quit at logout must still end.
constexpr std::chrono::milliseconds summaryStopBound{5000};

// What the text pipeline and the summarizer read while they run on worker threads: copies of the settings, the
// vocabulary and the replacement rules, renewed on the main thread whenever one of them changes.
class TextSources : public QObject
{
public:
    // Connects first and then fills both copies, so they hold current values before a worker can
    // read them. The settings and the store are held by reference and must outlive this object.
    TextSources(app::AppSettings &settings, store::StoreContext &store)
        : m_settings(settings)
        , m_store(store)
    {
        using S = app::AppSettings;
        // A setting that TextSettings::of() reads needs its signal in this list; without it,
        // workers go on with the old value until one of the listed settings changes.
        const auto renew = [this] { renewSettings(); };
        connect(&settings, &S::spokenLanguageChanged, this, renew);
        connect(&settings, &S::cantoneseStyleChanged, this, renew);
        connect(&settings, &S::chineseScriptChanged, this, renew);
        connect(&settings, &S::translationTargetChanged, this, renew);
        connect(&settings, &S::polishEnabledChanged, this, renew);
        connect(&settings, &S::autoPunctuationChanged, this, renew);
        connect(&settings, &S::spokenPunctuationChanged, this, renew);
        connect(&settings, &S::translateEnabledChanged, this, renew);
        // Whatever changed in the store, both the terms and the rules are read again.
        connect(&store, &store::StoreContext::changed, this, &TextSources::renewRecords);
        renewSettings();
        renewRecords();
    }

    // The copy is made before the lock is released, so a worker keeps one consistent set of
    // settings even if they are renewed while it runs.
    text::TextSettings settings() const
    {
        const std::lock_guard lock(m_mutex);
        return m_textSettings;
    }

    // Hands out a list of the caller's own: a renewal replaces the member and leaves lists already
    // handed out as they were.
    QStringList vocabularyTerms() const
    {
        const std::lock_guard lock(m_mutex);
        return m_terms;
    }

    QList<text::Replacement> replacementRules() const
    {
        const std::lock_guard lock(m_mutex);
        return m_rules;
    }

private:
    // The new copy is built before the lock is taken, so a worker that wants to read waits for one
    // assignment at most, not for the settings to be gathered.
    void renewSettings()
    {
        const text::TextSettings next = text::TextSettings::of(m_settings);
        const std::lock_guard lock(m_mutex);
        m_textSettings = next;
    }

    // Reads the store outside the lock, then replaces both lists under one lock, so no reader
    // meets a half-replaced list.
    void renewRecords()
    {
        QStringList terms = text::vocabularyTermsIn(m_store);
        QList<text::Replacement> rules = text::replacementRulesIn(m_store);
        const std::lock_guard lock(m_mutex);
        m_terms = std::move(terms);
        m_rules = std::move(rules);
    }

    app::AppSettings &m_settings;
    store::StoreContext &m_store;
    // Guards the three copies below; mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    text::TextSettings m_textSettings;
    QStringList m_terms;
    QList<text::Replacement> m_rules;
};

namespace {

// Waits on the main thread for the language specialist to become ready. Ends at once when its future is
// cancelled, and cancelled when the container goes first.
class SpecialistWait : public QObject
{
public:
    SpecialistWait(speech::LocalSpeechEngine &specialist, speech::SpeechTranscriber &fallback, QObject *parent)
        : QObject(parent)
        , m_specialist(specialist)
        , m_fallback(fallback)
    {
        // The destructor of AppServices finds these waits by this name among its direct children,
        // so the name and the parent have to match what it looks for.
        setObjectName(QStringLiteral("specialistWait"));
        m_promise.start();
        m_watcher.setFuture(m_promise.future());
        // A cancelled future goes straight to end(), which finishes it without a result; whoever
        // reads it has to check for one first.
        connect(&m_watcher, &QFutureWatcherBase::canceled, this, &SpecialistWait::end);
        // A state change is looked at as soon as it is signalled; the timer beside it is what puts
        // a limit on the wait.
        connect(&specialist, &speech::LocalSpeechEngine::loadStateChanged, this, &SpecialistWait::look);
        m_timer.setInterval(AppServices::specialistPollInterval);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &SpecialistWait::poll);
    }

    QFuture<speech::SpeechTranscriber *> future() { return m_promise.future(); }

    // Looks once before starting the timer, so a specialist that is already loaded is answered
    // during this call.
    void begin()
    {
        if (!look())
            m_timer.start();
    }

private:
    // Answers when the specialist is ready (itself) or failed (the fallback); true once answered.
    bool look()
    {
        // Loading and unloaded both mean "not yet": if nothing comes of the load, the count in
        // poll() ends the wait.
        switch (m_specialist.loadState().kind) {
        case LoadState::Kind::ready:
            answer(&m_specialist);
            return true;
        case LoadState::Kind::failed:
            answer(&m_fallback);
            return true;
        case LoadState::Kind::loading:
        case LoadState::Kind::unloaded:
            return false;
        }
        return false;
    }

    // Looks before it counts, so a specialist that is ready at the last tick still wins over the
    // fallback. If specialistPolls were 3, two ticks would pass without an answer and the third
    // would give the fallback.
    void poll()
    {
        if (look())
            return;
        if (++m_polls >= AppServices::specialistPolls)
            answer(&m_fallback);
    }

    void answer(speech::SpeechTranscriber *transcriber)
    {
        // The object lives on until its deferred deletion, and a state change or a tick may still
        // arrive in that time; this keeps a second result out of the promise.
        if (m_ended)
            return;
        m_promise.addResult(transcriber);
        end();
    }

    void end()
    {
        if (m_ended)
            return;
        // Set before finish(), because continuations of the future may run inside that call and
        // lead back here.
        m_ended = true;
        m_timer.stop();
        m_promise.finish();
        // Deferred, since this can run inside a slot called by the object's own timer or watcher.
        deleteLater();
    }

    speech::LocalSpeechEngine &m_specialist;
    // Fixed when the wait is made: choosing another model meanwhile does not change which engine
    // the fallback is.
    speech::SpeechTranscriber &m_fallback;
    // Destroying a QPromise that has not finished cancels its future, which is how a wait deleted
    // early lets its reader know.
    QPromise<speech::SpeechTranscriber *> m_promise;
    QFutureWatcher<speech::SpeechTranscriber *> m_watcher;
    QTimer m_timer;
    int m_polls = 0;
    bool m_ended = false;
};

} // namespace

// Entries left empty stand for the program's own choice where this class reads them: no recordings
// directory means app::recordingsDirectory(), no dictation devices means
// DictationDevices::system(), and null permissions mean the shared instance.
AppServices::Environment AppServices::Environment::standard()
{
    return {.modelsDirectory = app::modelsDirectory(),
            .defaults = &app::standardSettings(),
            .storeOnDisk = true,
            .whisperFactory = {},
            .localSpeechLoader = {},
            .dictationDevices = {},
            .recordingsDirectory = {},
            .jobsFile = QDir(app::appSupportDirectory()).filePath(QStringLiteral("Queue.json")),
            .makeSystemTap = {},
            .permissions = nullptr};
}

// A store that does not open is returned as an error before an engine is made, so the caller can
// call again after dealing with it. With inMemory set, the jobs file path is dropped, and
// storeOnDisk being false also turns off the clearing of date titles and the search for
// interrupted recordings.
std::expected<std::unique_ptr<AppServices>, store::StoreError> AppServices::create(app::AppSettings &settings,
                                                                                   bool inMemory)
{
    auto store = store::makeModelContainer(inMemory);
    common::traceStartupStep("store opened");
    if (!store)
        return std::unexpected(store.error());
    Environment environment = Environment::standard();
    environment.storeOnDisk = !inMemory;
    if (inMemory)
        environment.jobsFile.clear();
    return std::make_unique<AppServices>(settings, std::move(*store), std::move(environment));
}

AppServices::AppServices(app::AppSettings &settings, std::unique_ptr<store::StoreContext> modelContainer,
                         Environment environment, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_environment(std::move(environment))
    , m_modelContainer(std::move(modelContainer))
{
    // Read from the member, because the parameter was moved from in the initializer list.
    const QString &models = m_environment.modelsDirectory;
    m_whisper = std::make_unique<speech::WhisperEngine>(m_environment.whisperFactory);
    m_localSpeech = std::make_unique<speech::LocalSpeechEngine>(models, m_environment.localSpeechLoader);
    // A second engine of the same kind, so a language specialist can be loaded while the selected
    // model stays in memory in m_localSpeech.
    m_specialistSpeech = std::make_unique<speech::LocalSpeechEngine>(models, m_environment.localSpeechLoader);
    m_models = std::make_unique<speech::WhisperModelManager>(models);
    m_diarizer = std::make_unique<speech::SpeakerDiarizer>(models);
    const QString hubCache = hub::HubCache::rootIn(models);
    m_localModels =
        std::make_unique<llm::LocalModelProvider>(hubCache, std::make_shared<llm::HubModelDownloader>(hubCache));
    m_llm = std::make_unique<llm::LLMService>(settings, *m_localModels);
    m_translator = std::make_unique<text::Translator>();
    m_textSources = std::make_unique<TextSources>(settings, *m_modelContainer);
    // The callbacks below hold plain references to these objects, so neither m_textSources nor
    // m_llm may be replaced while the processor or the summarizer exists.
    TextSources &sources = *m_textSources;
    llm::LLMService &service = *m_llm;
    // Providers, settings and records are asked for through callbacks when the processor needs
    // them, so a change of provider takes effect without building the processor anew.
    m_textProcessor = std::make_unique<text::TextProcessor>(
        text::TextProcessor::Sources{
            .settings = [&sources] { return sources.settings(); },
            .activeProvider = [&service] { return service.activeProvider(); },
            .vocabularyTerms = [&sources] { return sources.vocabularyTerms(); },
            .replacementRules = [&sources] { return sources.replacementRules(); },
        },
        *m_translator);
    // Asks for the preferred provider, where the text processor asks for the active one; the
    // script comes from the same locked copies.
    m_summarizer = std::make_unique<text::Summarizer>([&service] { return service.preferredProvider(); },
                                                      [&sources] { return sources.settings().chineseScript; });

    m_summaries = std::make_unique<SummaryGeneration>(*m_summarizer, *m_modelContainer);
    m_sounds = std::make_unique<audio::SoundPlayer>();
    common::traceStartupStep("engines and text services");
    // Has to come before the connections below, which take m_dictation as a receiver.
    buildDictationAndJobs();
    common::traceStartupStep("dictation and jobs");

    // The two engines that can hold the selected model report here. The specialist engine is left
    // out: SpecialistWait watches it directly.
    connect(m_whisper.get(), &speech::WhisperEngine::loadStateChanged, this, &AppServices::speechStateChanged);
    connect(m_localSpeech.get(), &speech::LocalSpeechEngine::loadStateChanged, this,
            &AppServices::speechStateChanged);
    // Choosing another model can change which engine transcriber() and speechState() answer for,
    // so it counts as a state change even when no engine has moved.
    connect(&settings, &app::AppSettings::whisperModelChanged, this, &AppServices::speechStateChanged);
    connect(this, &AppServices::speechStateChanged, m_dictation.get(),
            &dictation::DictationController::transcriberStateChanged);
    connect(this, &AppServices::speechStateChanged, this, [this] {
        // Indexed by the enumerator's number, so the names must stand in the order of
        // LoadState::Kind and the array must grow with it.
        static constexpr const char *kinds[] = {"loading", "ready", "failed", "unloaded"};
        const LoadState state = speechState();
        qCDebug(lcServices, "speech model %s: %s", kinds[int(state.kind)], qUtf8Printable(state.text));
    });

    if (m_environment.storeOnDisk)
        clearDateTitlesOnce();
    // Comes after the connections, so that they see the load begin, and before the kept jobs are
    // restored: a job that asks for a transcriber waits only while the state is loading, and would
    // be handed an unloaded engine if the load had not been asked for.
    restoreSpeechModel();
    common::traceStartupStep("speech model restored");
    // What an earlier run left unfinished: its queue (read on a worker); the recordings it could not store
    // follow once the first window is up.
    m_jobs->restoreKeptJobs();
    common::traceStartupStep("queue restored");
}

// Looks for recordings only when the store is on disk, and tells each recorder how many of its own
// kind came back. A list of meeting, memo, meeting gives the meeting recorder 2 and the memo
// recorder 1.
void AppServices::recoverInterruptedRecordings()
{
    if (!m_environment.storeOnDisk)
        return;
    jobs::recoverInterruptedRecordings(recorderServices(), this, [this](const QList<store::TranscriptKind> &recovered) {
        m_meeting->noteRecovered(recovered.count(store::TranscriptKind::meeting));
        m_memo->noteRecovered(recovered.count(store::TranscriptKind::memo));
    });
    common::traceStartupStep("recordings looked for");
}

// The callbacks handed out here ask this object at the time of the call, so a new model, language
// or vocabulary applies from the next request without rebuilding the controller or the queue.
void AppServices::buildDictationAndJobs()
{
    text::TextProcessor &processor = *m_textProcessor;
    store::StoreContext *const store = m_modelContainer.get();

    // The dictation controller, then the queue, then the meeting and memo recorders that hand it their
    // recordings.
    m_dictation = std::make_unique<dictation::DictationController>(
        m_settings,
        dictation::DictationServices{
            .transcriberIsReady = [this] { return transcriber().isReady(); },
            .transcriberIsLoading = [this] { return speechState().kind == LoadState::Kind::loading; },
            .readyTranscriber = [this](app::SpokenLanguage language) { return readyTranscriber(language); },
            .transcriptionOptions = [this] { return transcriptionOptions(false); },
            .preloadSpecialist = [this](app::SpokenLanguage language) { preloadSpecialist(language); },
            .processDictation =
                [&processor](const QString &text, const std::optional<QString> &language, std::stop_token stop) {
                    return processor.processDictation(text, language, false, stop);
                },
            .playSound = [sounds = m_sounds.get()](audio::SoundKind kind,
                                                    app::SoundStyle style) { sounds->play(kind, style); },
            .store = store,
            .permissionsChanged = [this] { permissions().noteHotkeyInstall(true); },
        },
        m_environment.dictationDevices ? m_environment.dictationDevices() : dictation::DictationDevices::system());
    connect(m_dictation.get(), &dictation::DictationController::phaseChanged, this,
            [](const dictation::DictationController::Phase &phase) {
                // Indexed by the number of the phase's kind, so recording has to be 0 and
                // preparing 5; a kind added to the enum needs its name here at the same place.
                static constexpr const char *kinds[] = {"recording", "failed", "idle", "transcribing", "done", "preparing"};
                qCDebug(lcServices, "dictation %s %s", kinds[int(phase.kind)], qUtf8Printable(phase.message));
            });
    connect(m_dictation.get(), &dictation::DictationController::roadsChanged, this, [this] {
        permissions().noteRoads(m_dictation->hotkeyRoad(), m_dictation->typingRoad());
    });
    // The permissions keep a callback that holds this object, and the shared instance can live
    // longer; the destructor therefore replaces it with an empty one.
    permissions().setRetryAccess([this] { m_dictation->retryDesktopAccess(); });
    connect(&m_dictation->hotkeys(), &dictation::HotkeyManager::hasTapChanged, this,
            [](bool installed) { qCDebug(lcServices, "dictation hotkey %s", installed ? "installed" : "removed"); });
    // Tries the hotkey again once access is granted. The returned bool is dropped by the
    // connection; the outcome reaches the user interface through noteHotkeyInstall().
    connect(&app::AppNotifications::shared(), &app::AppNotifications::accessibilityGranted, this,
            &AppServices::installDictationHotkey);

    speech::SpeakerDiarizer &diarizer = *m_diarizer;
    m_jobs = std::make_unique<jobs::TranscriptionQueue>(jobs::JobServices{
        .store = [store] { return store; },
        .settings = &m_settings,
        .recordingsDirectory = [this] { return recordingsDirectory(); },
        .jobsFile = m_environment.jobsFile,
        .transcriptionOptions = [this](bool wordTimestamps) { return transcriptionOptions(wordTimestamps); },
        .readyTranscriber = [this](app::SpokenLanguage language) { return readyTranscriber(language); },
        .identifySpeakers =
            [&diarizer](jobs::Segments segments, QList<float> samples, std::optional<int> speakerCount,
                        std::function<void(double)> progress, std::stop_token stop) {
                return diarizer.diarize(std::move(segments), std::move(samples), speakerCount, std::move(progress),
                                        stop);
            },
        // These two run on the queue's workers: the processor reads the copies TextSources keeps, never the
        // settings object.
        .processSegments =
            [&processor](jobs::Segments segments, const std::optional<QString> &language, bool translate,
                         const std::function<void(const QString &)> &progress, std::stop_token stop) {
                return processor.processSegments(std::move(segments), language, translate, progress, stop);
            },
        .translateLines =
            [&processor](const QStringList &lines, const std::optional<QString> &source,
                         app::TranslationTarget target, const std::function<void(double)> &progress,
                         std::stop_token stop) {
                return processor.translateLines(lines, source, target, progress, stop);
            },
        .subtitleCues = [](const jobs::Segments &segments, int lineBase,
                           double longestCue) { return subtitles::subtitleCues(segments, lineBase, longestCue); },
        .setSubtitleStyle =
            [](store::Transcript &transcript, bool bilingual) {
                subtitles::setSubtitleStyle(
                    transcript, {bilingual ? subtitles::SubtitleTrack::bilingual : subtitles::SubtitleTrack::original});
            },
    });

    // Both recorders are the same class and share the store and the queue; the transcript kind is
    // what tells them apart.
    m_meeting = std::make_unique<jobs::MeetingRecorder>(recorderServices(), store::TranscriptKind::meeting);
    m_memo = std::make_unique<jobs::MeetingRecorder>(recorderServices(), store::TranscriptKind::memo);
    connect(m_memo.get(), &jobs::MeetingRecorder::phaseChanged, this, [](const jobs::MeetingRecorder::Phase &phase) {
        // Follows the order of MeetingRecorder's phase kinds, which differs from that of the
        // dictation phases above.
        static constexpr const char *kinds[] = {"recording", "failed", "idle", "finishing"};
        qCDebug(lcServices, "memo %s %s", kinds[int(phase.kind)], qUtf8Printable(phase.message));
    });
}

// Copies the queue's pointer as it is at the call, so m_jobs must exist by then; called earlier,
// it would hand the recorders a null queue.
jobs::RecorderServices AppServices::recorderServices()
{
    store::StoreContext *const store = m_modelContainer.get();
    return jobs::RecorderServices{
        .store = [store] { return store; },
        .settings = &m_settings,
        .recordingsDirectory = [this] { return recordingsDirectory(); },
        .jobs = m_jobs.get(),
        .makeSystemTap = m_environment.makeSystemTap,
    };
}

QString AppServices::recordingsDirectory() const
{
    return m_environment.recordingsDirectory.isEmpty() ? app::recordingsDirectory()
                                                       : m_environment.recordingsDirectory;
}

// Const although the reference is not: the permissions belong to the environment or to the
// program, not to this object.
Permissions &AppServices::permissions() const
{
    return m_environment.permissions ? *m_environment.permissions : Permissions::shared();
}

// Success is judged by whether the hotkey manager has a tap afterwards. The result is noted in
// both cases, with a problem text only for a failed key combination: it names the combination in
// place of %1, says another program may hold it, and asks for a different one in the settings.
bool AppServices::installDictationHotkey()
{
    m_dictation->installHotkey();
    const dictation::HotkeyManager &hotkeys = m_dictation->hotkeys();
    const bool installed = hotkeys.hasTap();
    QString problem;
    if (!installed) {
        qCWarning(lcServices, "the dictation hotkey cannot be installed: %s",
                  qUtf8Printable(hotkeys.lastError().value_or(QString())));
        // A key combination is the one failure the user can mend here; anything else gets the general text.
        if (hotkeys.hotkey().isCombo())
            problem = tr("快捷鍵 %1 無法使用，可能已被其他程式佔用。請在設定中換一個快捷鍵。")
                          .arg(hotkeys.hotkey().displayText());
    }
    permissions().noteHotkeyInstall(installed, problem);
    return installed;
}

// The order in the body matters because QObject deletes children in its own destructor, which runs
// after this class's members are gone. Waits left to it would outlive the engines they refer to,
// so they are deleted here by hand.
AppServices::~AppServices()
{
    // The program shuts down before this and reports a failed save; here it only must not be skipped.
    [[maybe_unused]] const auto saved = shutdown();
    // The permissions may outlive these services (the program's shared instance).
    permissions().setRetryAccess({});
    // Waits for the specialist end (their futures cancelled) while the engines they watch still exist.
    qDeleteAll(findChildren<QObject *>(QStringLiteral("specialistWait"), Qt::FindDirectChildrenOnly));
}

// A model id that is not known falls back to the Whisper engine. speechState() makes the same
// choice and has to be changed together with this, or the state of one engine would be reported
// while the other is used.
speech::SpeechTranscriber &AppServices::transcriber() const
{
    const auto selected = SpeechModelInfo::find(m_settings.whisperModel());
    if (selected && selected->engine == SpeechEngineKind::local)
        return *m_localSpeech;
    return *m_whisper;
}

LoadState AppServices::speechState() const
{
    const auto selected = SpeechModelInfo::find(m_settings.whisperModel());
    if (selected && selected->engine == SpeechEngineKind::local)
        return m_localSpeech->loadState();
    return m_whisper->loadState();
}

// Gives nothing both when the language has no specialist and when its model is not on disk. The
// list comes from m_localSpeech, which runs these downloads, though m_specialistSpeech is the
// engine that loads the model.
std::optional<SpeechModelInfo> AppServices::downloadedSpecialist(app::SpokenLanguage language) const
{
    auto specialist = SpeechModelInfo::specialist(language);
    if (!specialist || !m_localSpeech->downloadedRepos().contains(specialist->source))
        return std::nullopt;
    return specialist;
}

// Can be called repeatedly: with model A ready or loading, a request for A does nothing, while a
// request for B loads B. After a failed load of A, the next request for A tries again.
void AppServices::preloadSpecialist(app::SpokenLanguage language)
{
    const auto specialist = downloadedSpecialist(language);
    if (!specialist)
        return;
    const LoadState state = m_specialistSpeech->loadState();
    // While an engine is ready or loading, its state's text is compared as the source of the model
    // concerned; in other states the text is not looked at.
    const bool underWay = (state.kind == LoadState::Kind::ready || state.kind == LoadState::Kind::loading)
                          && state.text == specialist->source;
    if (!underWay)
        m_specialistSpeech->loadModel(specialist->source);
}

namespace {

// The selected engine's transcriber once its model has finished loading (or failed to): a job that reaches
// recognition while the model still loads (one put back at start, say) waits for the load instead of failing.
QFuture<speech::SpeechTranscriber *> transcriberOnceLoaded(AppServices &services)
{
    // QPromise cannot be copied and has to live on after this function returns, so the slot shares
    // it.
    auto promise = std::make_shared<QPromise<speech::SpeechTranscriber *>>();
    promise->start();
    // The slot disconnects itself, but its connection is known only once connect() has returned;
    // the shared object lets the slot read it later.
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = QObject::connect(&services, &AppServices::speechStateChanged, &services, [&services, promise, loaded] {
        // Any state but loading ends the wait, failed and unloaded included, so an answer does not
        // mean that the transcriber is ready.
        if (services.speechState().kind == LoadState::Kind::loading)
            return;
        // Disconnected before answering, so that a further state change cannot add a second
        // result.
        QObject::disconnect(*loaded);
        // Asked for now and not when the wait began: if the user chose another model during the
        // load, the job gets the engine of the new choice.
        promise->addResult(&services.transcriber());
        promise->finish();
    });
    return promise->future();
}

} // namespace

// Without a downloaded specialist, the selected engine is the answer, after its load if one is
// running. With one, the future gives the specialist engine once ready, or the selected engine if
// the specialist fails or takes too long.
QFuture<speech::SpeechTranscriber *> AppServices::readyTranscriber(app::SpokenLanguage language)
{
    if (!downloadedSpecialist(language)) {
        if (speechState().kind == LoadState::Kind::loading)
            return transcriberOnceLoaded(*this);
        // Finished before it is returned, so the caller gets its answer without a turn of the
        // event loop.
        QPromise<speech::SpeechTranscriber *> promise;
        promise.start();
        promise.addResult(&transcriber());
        promise.finish();
        return promise.future();
    }
    // Must come before the wait begins: if another language's model is ready in the specialist
    // engine, the first look would otherwise accept that one.
    preloadSpecialist(language);
    auto *wait = new SpecialistWait(*m_specialistSpeech, transcriber(), this);
    // Taken before begin(), which may answer at once and schedule the wait's deletion; the future
    // stays valid without the wait.
    QFuture<speech::SpeechTranscriber *> future = wait->future();
    wait->begin();
    return future;
}

// Reads the settings and the store themselves, not the copies in TextSources. If the vocabulary
// cannot be read, the options go out without it instead of failing the transcription.
speech::TranscriptionOptions AppServices::transcriptionOptions(bool wordTimestamps) const
{
    speech::TranscriptionOptions options;
    options.language = m_settings.spokenLanguage();
    // The engine writes down what was said; translation is a later step of the text processor.
    options.translate = false;
    options.wordTimestamps = wordTimestamps;
    if (m_settings.vocabularyInPrompt()) {
        if (const auto terms = m_modelContainer->vocabularyTerms()) {
            for (const store::VocabularyTerm *term : *terms) {
                if (!term->term().isEmpty())
                    options.vocabulary.append(term->term());
            }
        }
    }
    return options;
}

std::optional<QString> AppServices::downloadFailure(const SpeechModelInfo &model) const
{
    return model.engine == SpeechEngineKind::local ? m_localSpeech->downloadFailure(model.source)
                                                   : m_models->downloadFailure(model.source);
}

std::optional<double> AppServices::downloadProgress(const SpeechModelInfo &model) const
{
    if (model.engine == SpeechEngineKind::local) {
        // The iterator points into this local copy of the map, so the copy has to live until the
        // value is read. No entry means that no download of this model is under way.
        const auto downloading = m_localSpeech->downloading();
        if (const auto it = downloading.constFind(model.source); it != downloading.constEnd())
            return *it;
        return std::nullopt;
    }
    const auto downloading = m_models->downloading();
    if (const auto it = downloading.constFind(model.source); it != downloading.constEnd())
        return *it;
    return std::nullopt;
}

bool AppServices::isModelDownloaded(const SpeechModelInfo &model) const
{
    if (model.engine == SpeechEngineKind::local)
        return m_localSpeech->downloadedRepos().contains(model.source);
    return m_models->downloaded().contains(model.source);
}

void AppServices::downloadModel(const SpeechModelInfo &model)
{
    // The download may end after these services are gone, hence the guarded pointer; the model is
    // captured by value because the caller's reference need not last that long.
    auto completion = [self = QPointer(this), model] {
        if (self)
            self->finishDownload(model);
    };
    if (model.engine == SpeechEngineKind::local)
        m_localSpeech->startDownload(model.source, completion);
    else
        m_models->startDownload(model.source, completion);
}

void AppServices::finishDownload(const SpeechModelInfo &model)
{
    // A model made for one language is not taken as the general choice; downloadedSpecialist()
    // picks it up when that language is asked for.
    if (model.onlyFor)
        return;
    const auto selected = SpeechModelInfo::find(m_settings.whisperModel());
    if (selected && isModelDownloaded(*selected))
        return;
    // Written before restoring, because restoreSpeechModel() takes its choice from the settings.
    m_settings.setWhisperModel(model.id);
    restoreSpeechModel();
}

// Both lists of downloaded models are refreshed first, since isModelDownloaded() answers from
// them. With no general model on disk, it returns with the setting and the engines as they were.
void AppServices::restoreSpeechModel()
{
    m_models->refreshDownloaded();
    m_localSpeech->refreshDownloaded();

    std::optional<SpeechModelInfo> chosen = SpeechModelInfo::find(m_settings.whisperModel());
    // A choice that is unknown, made for one language or not on disk is replaced by the first
    // downloaded general model. If the setting names B, which is missing, and the list is A, C, D
    // with C and D on disk, C is taken.
    if (!chosen || chosen->onlyFor || !isModelDownloaded(*chosen)) {
        chosen.reset();
        for (const SpeechModelInfo &model : SpeechModelInfo::generalModels()) {
            if (isModelDownloaded(model)) {
                chosen = model;
                break;
            }
        }
        if (!chosen)
            return;
        // Stored so that transcriber() and speechState(), which go by the setting, point at the
        // engine loaded below.
        m_settings.setWhisperModel(chosen->id);
    }

    if (chosen->engine == SpeechEngineKind::local) {
        // The other engine lets go of its model first, so two general models do not take up memory
        // together.
        m_whisper->unloadModel();
        m_localSpeech->loadModel(chosen->source);
        return;
    }
    m_localSpeech->unloadModel();
    // Maps a model's source to its file, and the Whisper engine needs both. If the entry is
    // missing, nothing is loaded.
    const auto downloaded = m_models->downloaded();
    if (const auto file = downloaded.constFind(chosen->source); file != downloaded.constEnd())
        m_whisper->loadModel(chosen->source, *file);
}

// Empties memo and meeting titles that are exactly one of the two prefixes, "recording" or
// "meeting" in Chinese, followed by the creation date. A stored flag limits this to one run, so
// without a settings object to hold the flag nothing is done.
void AppServices::clearDateTitlesOnce()
{
    QSettings *defaults = m_environment.defaults;
    if (!defaults || defaults->value(QLatin1StringView(clearedDateTitlesKey)).toBool())
        return;
    if (const auto transcripts = m_modelContainer->transcripts()) {
        const QLocale locale;
        for (store::Transcript *transcript : *transcripts) {
            const store::TranscriptKind kind = transcript->kind();
            if (kind != store::TranscriptKind::memo && kind != store::TranscriptKind::meeting)
                continue;
            // Formatted with the present locale, so a title written under another date format does
            // not match and stays.
            const QString date = locale.toString(transcript->createdAt(), QLocale::ShortFormat);
            if (transcript->title() == tr("錄音 ") + date || transcript->title() == tr("會議 ") + date)
                transcript->setTitle(QString());
        }
        // A failed save leaves the titles for the user to see; the clearing is not tried again.
        [[maybe_unused]] const auto saved = m_modelContainer->save();
    }
    defaults->setValue(QLatin1StringView(clearedDateTitlesKey), true);
}

// Does its work once. A later call, such as the destructor's, returns success without saving, so a
// caller who wants to know whether the save worked has to be the first.
std::expected<void, store::StoreError> AppServices::shutdown()
{
    if (m_shutDown)
        return {};
    m_shutDown = true;
    // Stop what runs, newest users first, before the engines they use: a recording is finished as stopping it
    // does (stored and queued), the queue's running job stops with every unfinished job kept for the next
    // start, running summaries stop (and are waited for, so none still uses the language model when it goes),
    // and a dictation is cancelled. Then downloads in flight, then the models in memory.
    m_memo->finishOnQuit();
    m_meeting->finishOnQuit();
    // After the recorders, because finishing them can add a job, which the queue then keeps for
    // the next start.
    m_jobs->stopForQuit();
    // When the bound runs out, a warning is logged and the quit goes on; the 5000 ms are written
    // there as 5 s.
    if (!m_summaries->stopAndWait(summaryStopBound))
        qWarning("A summary was still running %lld s after it was asked to stop.",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(summaryStopBound).count()));
    // A paste still waiting to give the clipboard back does so now, and its dictation is stored.
    m_dictation->finishInsertions();
    // After finishInsertions(), so that text already on its way into another program is kept and
    // what is cancelled is a dictation still under way.
    m_dictation->cancel();
    // keys() makes a list of its own, so cancelling can remove entries from the map without
    // disturbing the loop.
    for (const QString &model : m_models->downloading().keys())
        m_models->cancelDownload(model);
    for (const QString &repository : m_localSpeech->downloading().keys())
        m_localSpeech->cancelDownload(repository);
    // The models go once the recorders, the queue, the summaries and dictation have been told to
    // stop, since those may still have been using them.
    m_specialistSpeech->unloadModel();
    m_localSpeech->unloadModel();
    m_whisper->unloadModel();
    // Last, what the store still holds unsaved.
    return m_modelContainer->save();
}

} // namespace qelo::services
