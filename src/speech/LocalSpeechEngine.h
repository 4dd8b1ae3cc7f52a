#pragma once

#include "hub/ModelDownloads.h"
#include "speech/LoadState.h"
#include "speech/SpeechRecognizer.h"
#include "speech/SpeechTranscriber.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qelo::hub {
class HubDownload;
}

namespace qelo::speech {

// The second speech-recognition engine family: Qwen3-ASR and Parakeet models downloaded from the model hub
// into the models folder. Downloads, deletion and loading are started here; the loaded model transcribes
// through the transcriber interface. Lives on the main thread.
class LocalSpeechEngine : public QObject, public SpeechTranscriber
{
    Q_OBJECT
    Q_PROPERTY(qelo::speech::LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(QHash<QString, double> downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QSet<QString> downloadedRepos READ downloadedRepos NOTIFY downloadedReposChanged)

public:
    // Opens the model found in a downloaded folder. Called on a worker thread; a stop request may end it early.
    using Loader = std::function<std::expected<std::shared_ptr<SpeechRecognizer>, QString>(
        ModelKind kind, const QString &folder, std::stop_token stop)>;

    // Without a loader, models open in the runtime their family needs.
    explicit LocalSpeechEngine(QString modelsDirectory, Loader loader = {}, QObject *parent = nullptr);
    ~LocalSpeechEngine() override;

    // The hub cache under the models folder, and the folder of completion markers inside it.
    static QString hubCacheFolder(const QString &modelsDirectory);
    static QString markerFolder(const QString &modelsDirectory);
    // The marker's file name: the id with "/" replaced by "--". The file holds the id itself (see ModelDownloads).
    static QString markerName(const QString &repository);
    // The hub files a repository's family needs.
    static QStringList filePatterns(const QString &repository);

    LoadState loadState() const { return m_loadState; }
    QHash<QString, double> downloading() const { return m_downloading; }
    QSet<QString> downloadedRepos() const { return m_downloadedRepos; }
    std::optional<QString> lastError() const { return m_downloads.lastError(); }
    // The last failure of the download of `repository`, until it is downloaded again.
    std::optional<QString> downloadFailure(const QString &repository) const { return m_downloads.failure(repository); }

    void refreshDownloaded();
    // Does nothing while `repository` downloads already. `completion` is called after a successful download.
    void startDownload(const QString &repository, std::function<void()> completion = {});
    void cancelDownload(const QString &repository);
    // Stops a load of `repository` and unloads it, then removes its files and marker. Ignores ids that are not
    // plain "owner/name".
    void deleteModel(const QString &repository);
    // Returns at once; the outcome shows in `loadState`.
    void loadModel(const QString &repository);
    // Stops a running load and drops the loaded model.
    void unloadModel();

    bool isReady() const override { return m_loadState.kind == LoadState::Kind::ready; }
    QFuture<TranscriptionResult> transcribe(QList<float> samples, const TranscriptionOptions &options,
                                            TranscriptionProgress progress = {}) override;

signals:
    void loadStateChanged(const qelo::speech::LoadState &state);
    void downloadingChanged(const QHash<QString, double> &downloading);
    void downloadedReposChanged(const QSet<QString> &repositories);
    void lastErrorChanged(const std::optional<QString> &error);

private:
    using FolderCallback = std::function<void(const std::expected<QString, QString> &folder)>;

    // Fetches what is missing of the repository's files, or finds them complete on disk. The transfer is a child
    // of `context`: deleting it stops the transfer and `done` is not called. A cancelled transfer fails with
    // an empty message.
    void resolveModelFolder(const QString &repository, QObject *context, FolderCallback done,
                            std::function<void(double)> progress = {});
    std::optional<QString> completeLocalFolder(const QString &repository) const;
    void openModel(const QString &repository, const QString &folder, quint64 generation);
    void cancelLoad();
    void setLoadState(const LoadState &state);
    void syncDownloads();

    QString m_modelsDirectory;
    Loader m_loader;
    LoadState m_loadState;
    hub::ModelDownloads m_downloads;
    // The manager's state in the types this engine has always offered.
    QHash<QString, double> m_downloading;
    QSet<QString> m_downloadedRepos;
    std::optional<ModelBox> m_model;
    // The running load: its number (later loads get higher ones), its stop and its download of missing files.
    quint64 m_loadGeneration = 0;
    std::stop_source m_loadStop;
    QPointer<QObject> m_loadHolder;
    // One thread, so that transcriptions decode one after the other in the order they were asked for.
    QThreadPool m_decoding;
    std::stop_source m_shutdown;
};

// The default loader: Qwen3-ASR on the multimodal language-model runtime, Parakeet on the neural-network
// runtime; Whisper repositories are not served by this engine.
std::expected<std::shared_ptr<SpeechRecognizer>, QString> openRecognizer(ModelKind kind, const QString &folder,
                                                                         std::stop_token stop);

} // namespace qelo::speech
