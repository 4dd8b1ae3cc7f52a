#pragma once

#include "app/SettingsEnums.h"
#include "dictation/DictationController.h"
#include "speech/LoadState.h"
#include "speech/LocalSpeechEngine.h"
#include "speech/SpeechModelCatalog.h"
#include "speech/SpeechTranscriber.h"
#include "store/StoreContext.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace qelo::app {
class AppSettings;
}
namespace qelo::audio {
class SoundPlayer;
class SystemAudioTap;
} // namespace qelo::audio
namespace qelo::jobs {
class MeetingRecorder;
struct RecorderServices;
class TranscriptionQueue;
} // namespace qelo::jobs
namespace qelo::llm {
class LLMService;
class LocalModelProvider;
} // namespace qelo::llm
namespace qelo::speech {
class SpeakerDiarizer;
class WhisperEngine;
class WhisperModelManager;
class WhisperRecognizerFactory;
} // namespace qelo::speech
namespace qelo::text {
class Summarizer;
class TextProcessor;
class Translator;
} // namespace qelo::text

namespace qelo::services {

class Permissions;
class SummaryGeneration;
class TextSources;

// Builds, once, every long-lived service of the program, owns them and shuts them down in order. Answers what
// more than one part of the program asks: which speech engine serves a request, which options a transcription
// gets, and the download and choice of speech models. Lives on the main thread.
class AppServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qelo::speech::LoadState speechState READ speechState NOTIFY speechStateChanged)

public:
    // Where the services keep their files and what they open models with; tests replace the engines' loaders.
    struct Environment
    {
        QString modelsDirectory;
        // The user defaults that hold "clearedDateTitles".
        QSettings *defaults = nullptr;
        // True for the store on disk: only then are automatic date titles cleared.
        bool storeOnDisk = true;
        std::shared_ptr<speech::WhisperRecognizerFactory> whisperFactory;
        speech::LocalSpeechEngine::Loader localSpeechLoader;
        // The desktop seams of dictation; the real ones (which need the application object) when unset.
        std::function<dictation::DictationDevices()> dictationDevices = {};
        // Where media copies and recordings go; the program's Recordings folder, made on first use, when empty.
        QString recordingsDirectory = {};
        // Where the queue keeps its unfinished jobs across runs; none are kept when empty.
        QString jobsFile = {};
        // The capture of the computer's sound for meetings; the sound server's monitor when unset.
        std::function<std::unique_ptr<audio::SystemAudioTap>()> makeSystemTap = {};
        // Told whether the dictation hotkey could be installed; the program's shared instance when null.
        Permissions *permissions = nullptr;

        // The program's folders, user defaults and engines.
        static Environment standard();
    };

    static constexpr int specialistPolls = 240;
    static constexpr std::chrono::milliseconds specialistPollInterval{250};

    // Opens the store (in memory with `inMemory`) and builds the services around it.
    static std::expected<std::unique_ptr<AppServices>, store::StoreError> create(app::AppSettings &settings,
                                                                                 bool inMemory);

    // Builds every service in order around an opened store, clears automatic date titles once and restores
    // the selected speech model.
    AppServices(app::AppSettings &settings, std::unique_ptr<store::StoreContext> modelContainer,
                Environment environment, QObject *parent = nullptr);
    ~AppServices() override;

    app::AppSettings &settings() const { return m_settings; }
    store::StoreContext &modelContainer() const { return *m_modelContainer; }
    speech::WhisperEngine &whisper() const { return *m_whisper; }
    // Serves the selected model when it is one of the local speech engine's models.
    speech::LocalSpeechEngine &localSpeech() const { return *m_localSpeech; }
    // A second engine of the same kind that serves only language specialists.
    speech::LocalSpeechEngine &specialistSpeech() const { return *m_specialistSpeech; }
    speech::WhisperModelManager &models() const { return *m_models; }
    speech::SpeakerDiarizer &diarizer() const { return *m_diarizer; }
    llm::LocalModelProvider &localModels() const { return *m_localModels; }
    llm::LLMService &llm() const { return *m_llm; }
    text::Translator &translator() const { return *m_translator; }
    text::TextProcessor &textProcessor() const { return *m_textProcessor; }
    text::Summarizer &summarizer() const { return *m_summarizer; }
    // The summaries being written; shutdown() stops them before the language model goes.
    SummaryGeneration &summaries() const { return *m_summaries; }
    // Built last, from the services above, and stopped first by shutdown().
    dictation::DictationController &dictation() const { return *m_dictation; }
    jobs::TranscriptionQueue &jobs() const { return *m_jobs; }
    jobs::MeetingRecorder &meeting() const { return *m_meeting; }
    jobs::MeetingRecorder &memo() const { return *m_memo; }

    // Installs the dictation hotkey from the settings (at launch, and again when input synthesis becomes
    // possible) and tells the permissions whether that worked. True when the hotkey is installed.
    bool installDictationHotkey();

    // The engine of the selected model.
    speech::SpeechTranscriber &transcriber() const;
    // The load state of the engine transcriber() answers; the language specialist is never reported here.
    speech::LoadState speechState() const;
    // The language specialist for `language` when one is downloaded and becomes ready within specialistPolls
    // polls, else transcriber(). Cancelling the future stops the wait at once.
    QFuture<speech::SpeechTranscriber *> readyTranscriber(app::SpokenLanguage language);
    speech::TranscriptionOptions transcriptionOptions(bool wordTimestamps) const;
    // Starts loading the specialist for `language` and returns at once.
    void preloadSpecialist(app::SpokenLanguage language);

    std::optional<double> downloadProgress(const speech::SpeechModelInfo &model) const;
    // Why the last download of `model` failed, until its next download starts.
    std::optional<QString> downloadFailure(const speech::SpeechModelInfo &model) const;
    void downloadModel(const speech::SpeechModelInfo &model);
    bool isModelDownloaded(const speech::SpeechModelInfo &model) const;
    // Chooses the speech model to use and loads it in its engine.
    void restoreSpeechModel();

    // Stores and queues the recordings an earlier run could not finish (a store on disk only); what was
    // recovered shows on the meeting and memo recorders. Called once the program's first window is up.
    void recoverInterruptedRecordings();

    // Stops running work and saves what the store still holds, before the program quits. Safe to call twice.
    std::expected<void, store::StoreError> shutdown();

signals:
    void speechStateChanged();

private:
    static constexpr auto clearedDateTitlesKey = "clearedDateTitles";

    std::optional<speech::SpeechModelInfo> downloadedSpecialist(app::SpokenLanguage language) const;
    void finishDownload(const speech::SpeechModelInfo &model);
    void clearDateTitlesOnce();
    void buildDictationAndJobs();
    QString recordingsDirectory() const;
    // What the meeting and memo recorders, and the recovery of interrupted recordings, use of the services.
    jobs::RecorderServices recorderServices();
    Permissions &permissions() const;

    app::AppSettings &m_settings;
    Environment m_environment;
    std::unique_ptr<store::StoreContext> m_modelContainer;
    std::unique_ptr<speech::WhisperEngine> m_whisper;
    std::unique_ptr<speech::LocalSpeechEngine> m_localSpeech;
    std::unique_ptr<speech::LocalSpeechEngine> m_specialistSpeech;
    std::unique_ptr<speech::WhisperModelManager> m_models;
    std::unique_ptr<speech::SpeakerDiarizer> m_diarizer;
    std::unique_ptr<llm::LocalModelProvider> m_localModels;
    std::unique_ptr<llm::LLMService> m_llm;
    std::unique_ptr<text::Translator> m_translator;
    std::unique_ptr<TextSources> m_textSources;
    std::unique_ptr<text::TextProcessor> m_textProcessor;
    std::unique_ptr<text::Summarizer> m_summarizer;
    std::unique_ptr<audio::SoundPlayer> m_sounds;
    // Declared last, so that they go first: none of them outlives the services it uses.
    std::unique_ptr<SummaryGeneration> m_summaries;
    std::unique_ptr<dictation::DictationController> m_dictation;
    std::unique_ptr<jobs::TranscriptionQueue> m_jobs;
    std::unique_ptr<jobs::MeetingRecorder> m_meeting;
    std::unique_ptr<jobs::MeetingRecorder> m_memo;
    bool m_shutDown = false;
};

} // namespace qelo::services
