/*
 * Manages local speech models from download to transcription. `loadModel` takes a complete folder
 * from disk or has the missing files fetched, then `openModel` runs the loader on a worker thread
 * and installs the result back on the engine's thread. Each load carries a generation number, and
 * results with an outdated number are dropped, so a slow load cannot replace a newer one.
 * `transcribe` copies the loaded model into a job for the single decoding thread, which hears of
 * cancellation and shutdown through stop tokens.
 */
#include "speech/LocalSpeechEngine.h"

#include "hub/HubCache.h"
#include "hub/HubDownload.h"
#include "speech/LocalSpeechTranscription.h"
#include "speech/ParakeetRecognizer.h"
#include "speech/Qwen3AsrRecognizer.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>

namespace qelo::speech {

namespace {

// Downloads and the lookup in `completeLocalFolder` must use the same revision, or a finished
// download would not be found on disk.
const QString hubRevision = QStringLiteral("main");

QString fileNotFound()
{
    return QCoreApplication::translate("LocalSpeechEngine", "檔案不存在。");
}

} // namespace

// Goes by the repository name alone, ignoring case. Anything that matches neither family counts as
// Whisper, which `openRecognizer` then refuses.
ModelKind modelKind(const QString &repository)
{
    if (repository.contains(QStringLiteral("qwen3-asr"), Qt::CaseInsensitive))
        return ModelKind::qwen3Asr;
    if (repository.contains(QStringLiteral("parakeet"), Qt::CaseInsensitive))
        return ModelKind::parakeet;
    return ModelKind::whisper;
}

std::optional<QString> modelLanguage(const QString &repository)
{
    // Only Parakeet names with this ending fix the language: "owner/parakeet-JA" gives "ja", while
    // a Qwen3-ASR name with the same ending gives none.
    if (modelKind(repository) == ModelKind::parakeet && repository.toLower().endsWith(QStringLiteral("-ja")))
        return QStringLiteral("ja");
    return std::nullopt;
}

std::expected<std::shared_ptr<SpeechRecognizer>, QString> openRecognizer(ModelKind kind, const QString &folder,
                                                                         std::stop_token stop)
{
    switch (kind) {
    case ModelKind::qwen3Asr:
        return Qwen3AsrRecognizer::open(folder, stop);
    case ModelKind::parakeet:
        // Takes no stop token, so a cancelled Parakeet load runs to its end and `openModel`
        // discards the outcome by its generation.
        return ParakeetRecognizer::open(folder);
    case ModelKind::whisper:
        break;
    }
    return std::unexpected(
        QCoreApplication::translate("LocalSpeechEngine", "這個引擎不支援 Whisper 模型，請改用 Whisper 引擎。"));
}

LocalSpeechEngine::LocalSpeechEngine(QString modelsDirectory, Loader loader, QObject *parent)
    : QObject(parent)
    , m_modelsDirectory(std::move(modelsDirectory))
    , m_loader(loader ? std::move(loader) : Loader(openRecognizer))
    , m_downloads(hubCacheFolder(m_modelsDirectory), markerFolder(m_modelsDirectory))
{
    m_decoding.setMaxThreadCount(1);
    connect(&m_downloads, &hub::ModelDownloads::downloadingChanged, this, &LocalSpeechEngine::syncDownloads);
    connect(&m_downloads, &hub::ModelDownloads::completedChanged, this, &LocalSpeechEngine::syncDownloads);
    connect(&m_downloads, &hub::ModelDownloads::lastErrorChanged, this,
            [this] { emit lastErrorChanged(m_downloads.lastError()); });
    // Picks up what the download manager already knew before the connections above were made.
    syncDownloads();
}

// Decoding is stopped and then waited for. A load still on a worker thread is only asked to stop;
// it works on its own copies and does not touch the engine.
LocalSpeechEngine::~LocalSpeechEngine()
{
    m_shutdown.request_stop();
    m_loadStop.request_stop();
    m_decoding.waitForDone();
}

QString LocalSpeechEngine::hubCacheFolder(const QString &modelsDirectory)
{
    return hub::HubCache::rootIn(modelsDirectory);
}

QString LocalSpeechEngine::markerFolder(const QString &modelsDirectory)
{
    return QDir(hubCacheFolder(modelsDirectory)).filePath(QStringLiteral(".qel-ready-stt"));
}

QString LocalSpeechEngine::markerName(const QString &repository)
{
    return hub::ModelDownloads::markerName(repository);
}

QStringList LocalSpeechEngine::filePatterns(const QString &repository)
{
    switch (modelKind(repository)) {
    case ModelKind::qwen3Asr:
        return {QStringLiteral("*Q8_0.gguf")};
    case ModelKind::parakeet:
        return {QStringLiteral("*.onnx"), QStringLiteral("tokens.txt")};
    case ModelKind::whisper:
        break;
    }
    return {QStringLiteral("*.safetensors"), QStringLiteral("*.json"), QStringLiteral("*.txt")};
}

void LocalSpeechEngine::refreshDownloaded()
{
    m_downloads.refresh();
}

// Serves both manager signals, so it compares each half with the last published value and emits
// only for the one that changed.
void LocalSpeechEngine::syncDownloads()
{
    QHash<QString, double> downloading;
    const QMap<QString, double> fractions = m_downloads.downloading();
    for (auto it = fractions.cbegin(); it != fractions.cend(); ++it)
        downloading.insert(it.key(), it.value());
    if (downloading != m_downloading) {
        m_downloading = downloading;
        emit downloadingChanged(m_downloading);
    }
    if (m_downloads.completed() != m_downloadedRepos) {
        m_downloadedRepos = m_downloads.completed();
        emit downloadedReposChanged(m_downloadedRepos);
    }
}

// Being listed as downloaded is not enough: the revision must still resolve to a commit and that
// commit's snapshot folder must exist. Otherwise `loadModel` goes through the hub download, which
// fetches what is missing.
std::optional<QString> LocalSpeechEngine::completeLocalFolder(const QString &repository) const
{
    if (!m_downloadedRepos.contains(repository))
        return std::nullopt;
    const hub::HubCache cache(hubCacheFolder(m_modelsDirectory));
    const auto commit = cache.commitFor(repository, hubRevision);
    if (!commit)
        return std::nullopt;
    const QString folder = cache.snapshotFolder(repository, *commit);
    if (!QDir(folder).exists())
        return std::nullopt;
    return folder;
}

void LocalSpeechEngine::resolveModelFolder(const QString &repository, QObject *context, FolderCallback done,
                                         std::function<void(double)> progress)
{
    if (!hub::isValidRepositoryId(repository)) {
        // Queued, so `done` does not run before this function has returned, just as with a real
        // transfer; if `context` is deleted first, the call is dropped.
        QMetaObject::invokeMethod(context, [done, error = fileNotFound()] { done(std::unexpected(error)); },
                                  Qt::QueuedConnection);
        return;
    }
    auto *download = new hub::HubDownload(hubCacheFolder(m_modelsDirectory),
                                          {repository, hubRevision, filePatterns(repository)}, context);
    // An empty function must not be connected, because calling it would throw.
    if (progress)
        connect(download, &hub::HubDownload::progressChanged, context, progress);
    connect(download, &hub::HubDownload::finished, context, [download, done] {
        // Deletion is deferred to the event loop, so the reference to the result below stays valid
        // throughout this handler.
        download->deleteLater();
        const auto &result = download->result();
        if (result)
            done(*result);
        else
            done(std::unexpected(result.error().isCancelled() ? QString() : result.error().message));
    });
    download->start();
}

void LocalSpeechEngine::startDownload(const QString &repository, std::function<void()> completion)
{
    m_downloads.start(repository, {repository, hubRevision, filePatterns(repository)},
                      [completion = std::move(completion)](const std::expected<QString, QString> &folder) {
                          // A failed or cancelled download does not reach `completion`.
                          if (folder && completion)
                              completion();
                      });
}

void LocalSpeechEngine::cancelDownload(const QString &repository)
{
    m_downloads.cancel(repository);
}

void LocalSpeechEngine::deleteModel(const QString &repository)
{
    // The id determines the folder that is removed recursively below, so a malformed one must not
    // get that far.
    if (!hub::isValidRepositoryId(repository))
        return;
    // `text` holds the repository only in these two states; after a failure it is the error
    // message.
    if ((m_loadState.kind == LoadState::Kind::ready || m_loadState.kind == LoadState::Kind::loading)
        && m_loadState.text == repository) {
        unloadModel();
    }
    // The marker goes before the files, so an interrupted removal does not leave a partial folder
    // marked as complete.
    m_downloads.removeMarker(repository);
    QDir(hub::HubCache(hubCacheFolder(m_modelsDirectory)).repositoryFolder(repository)).removeRecursively();
    refreshDownloaded();
}

void LocalSpeechEngine::unloadModel()
{
    // Comes first, so that a load still running cannot put a model back after the reset.
    cancelLoad();
    m_model.reset();
    setLoadState({});
}

// Raising the generation invalidates results already on their way, the stop request reaches a
// loader at work, and deleting the holder ends the transfer of missing files. The stop source is
// replaced because a requested stop cannot be withdrawn and would end the next load at once.
void LocalSpeechEngine::cancelLoad()
{
    ++m_loadGeneration;
    m_loadStop.request_stop();
    m_loadStop = std::stop_source();
    delete m_loadHolder.data();
}

void LocalSpeechEngine::loadModel(const QString &repository)
{
    // Only a finished load of the same repository is kept; asking again while it is still loading
    // starts over.
    if (m_loadState == LoadState::ready(repository))
        return;
    cancelLoad();
    setLoadState(LoadState::loading(repository));
    // The engine lets go of the old model before the new one is opened, so it does not hold both
    // at once.
    m_model.reset();
    // Read after `cancelLoad` has raised it. If A loads as 1 and B is then requested as 2, A's
    // result arrives with 1, differs from the current 2 and is ignored.
    const quint64 generation = m_loadGeneration;
    if (const auto folder = completeLocalFolder(repository)) {
        openModel(repository, *folder, generation);
        return;
    }
    // Parent of the transfer and context of its callbacks, so deleting this one object in
    // `cancelLoad` ends both.
    m_loadHolder = new QObject(this);
    resolveModelFolder(repository, m_loadHolder,
                       [this, repository, generation](const std::expected<QString, QString> &folder) {
                           if (generation != m_loadGeneration)
                               return;
                           // Deferred, because the handler now running belongs to a child of the
                           // holder. The generation check above ensures that the holder is still
                           // this load's own.
                           m_loadHolder->deleteLater();
                           if (!folder) {
                               if (!folder.error().isEmpty())
                                   setLoadState(LoadState::failed(folder.error()));
                               return;
                           }
                           openModel(repository, *folder, generation);
                       });
}

void LocalSpeechEngine::openModel(const QString &repository, const QString &folder, quint64 generation)
{
    const ModelKind kind = modelKind(repository);
    auto *watcher = new QFutureWatcher<std::expected<std::shared_ptr<SpeechRecognizer>, QString>>(this);
    // Connected before `setFuture`, so that even a load that finishes at once is noticed. The
    // handler runs on the engine's thread, which is why the generation and the model need no lock.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, repository, kind, generation] {
        watcher->deleteLater();
        if (generation != m_loadGeneration)
            return;
        const auto opened = watcher->result();
        if (!opened) {
            setLoadState(LoadState::failed(opened.error()));
            return;
        }
        // Installed before `ready` is announced, so a listener that transcribes right away finds
        // the model.
        m_model = ModelBox{*opened, kind, modelLanguage(repository)};
        setLoadState(LoadState::ready(repository));
    });
    // The loader is copied and the token taken now, so the worker needs nothing from the engine,
    // and a later replacement of the stop source does not affect it.
    watcher->setFuture(QtConcurrent::run([loader = m_loader, kind, folder, stop = m_loadStop.get_token()] {
        return loader(kind, folder, stop);
    }));
}

QFuture<TranscriptionResult> LocalSpeechEngine::transcribe(QList<float> samples, const TranscriptionOptions &options,
                                                         TranscriptionProgress progress)
{
    const std::span<const float> view(samples.constData(), size_t(samples.size()));
    // A refusal comes back as a future that is already finished, so callers handle it like any
    // other outcome.
    if (const auto error = admissionError(m_model.has_value(), m_loadState.kind == LoadState::Kind::loading, view))
        return QtFuture::makeReadyValueFuture(TranscriptionResult(std::unexpected(TranscriptionFailure::from(*error))));

    DecodingJob job;
    // The job takes its own copy, so unloading or switching models while it waits does not change
    // what it decodes with.
    job.model = *m_model;
    job.languageCode = languageCode(options.language);
    job.context = options.vocabulary.isEmpty() ? QString() : vocabularyContext(options.vocabulary);
    // `view` points into `samples`, so the regions are worked out before the samples are moved
    // into the job.
    job.regions = decodingRegions(view, options.wordTimestamps, job.model.kind);
    job.samples = std::make_shared<const QList<float>>(std::move(samples));
    job.progress = std::move(progress);

    auto stop = std::make_shared<std::stop_source>();
    QFuture<TranscriptionResult> future = QtConcurrent::run(
        &m_decoding, [job = std::move(job), stop, shutdown = m_shutdown.get_token()](
                         QPromise<TranscriptionResult> &promise) {
            // A job that starts after shutdown was requested is stopped too: registering on a
            // stopped token runs the callback immediately.
            std::stop_callback onShutdown(shutdown, [stop] { stop->request_stop(); });
            // The caller may have cancelled while the job was waiting for earlier ones.
            if (promise.isCanceled())
                return;
            if (auto result = decodeJob(job, stop->get_token()))
                promise.addResult(std::move(*result));
            else
                promise.future().cancel();
        });
    // The caller cancels the future; the decoding hears of it through its stop token.
    auto *watcher = new QFutureWatcher<TranscriptionResult>(this);
    connect(watcher, &QFutureWatcherBase::canceled, this, [stop] { stop->request_stop(); });
    connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);
    return future;
}

void LocalSpeechEngine::setLoadState(const LoadState &state)
{
    if (state == m_loadState)
        return;
    // Stored before the signal, so listeners that read `loadState` see the new value.
    m_loadState = state;
    emit loadStateChanged(m_loadState);
}

} // namespace qelo::speech
