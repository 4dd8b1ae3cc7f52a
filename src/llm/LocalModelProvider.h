#pragma once

#include "hub/ModelDownloads.h"
#include "llm/LLMProvider.h"
#include "llm/LlamaModel.h"
#include "llm/ModelDownloader.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace qelo::llm {

class LocalModelProvider;

// The language model in memory and the generations that use it, one after another on worker threads. The
// provider and its handles share it, so a handle that outlives the provider finds it gone rather than
// freed. Nothing here makes the main thread wait for a generation: the main thread only ever takes the
// short lock on what is loaded, and changes the model itself only when no generation holds it.
class LocalModelRunner
{
public:
    LocalModelRunner(QString hubCacheRoot, LocalModelProvider *provider);

    Reply generate(const QString &id, const QString &instructions, const QString &prompt, std::stop_token stop);
    QString loadedModelID() const;
    void setGenerationSettings(const GenerationSettings &settings);
    // Main thread. Puts a freshly downloaded model in memory, unless a generation runs (the next one then
    // loads it from its file); the model not kept is handed back for release off the main thread.
    std::unique_ptr<LlamaModel> install(const QString &id, std::unique_ptr<LlamaModel> model);
    // Main thread. Releases model `id` now, or when the running generation ends.
    void release(const QString &id);
    // Main thread. Releases whatever model is in memory unless a generation holds it.
    void releaseIfIdle();
    std::optional<QString> modelFile(const QString &id) const;

private:
    void releaseNow();

    const QString m_hubCacheRoot;
    const QPointer<LocalModelProvider> m_provider;
    const std::shared_ptr<QObject> m_mailbox; // on the main thread, for the idle timer of the provider

    std::mutex m_runMutex; // held by a generation from loading to its last token; guards m_model
    std::unique_ptr<LlamaModel> m_model;

    mutable std::mutex m_infoMutex; // held only briefly
    QString m_modelID;
    QString m_releaseAfterRun;
    GenerationSettings m_generationSettings;
};

// The local language models: downloads them into the hub cache with a completion marker, lists, deletes,
// loads one at a time on demand and releases it after a spell of idleness. Confined to the main thread,
// except `generate`, which any worker thread may call (generations run one after another).
class LocalModelProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QMap<QString, double> downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QSet<QString> downloadedIDs READ downloadedIDs NOTIFY downloadedIDsChanged)

public:
    static constexpr int idleUnloadSeconds = 300;

    // Over the program's hub cache, downloading through the model-hub client.
    explicit LocalModelProvider(QObject *parent = nullptr);
    LocalModelProvider(const QString &hubCacheRoot, std::shared_ptr<ModelDownloader> downloader,
                QObject *parent = nullptr);
    ~LocalModelProvider() override;

    QMap<QString, double> downloading() const { return m_downloads.downloading(); }
    // Text of the last failed download; empty when there is none.
    QString lastError() const { return m_downloads.lastError().value_or(QString()); }
    // Safe to read from any thread.
    QSet<QString> downloadedIDs() const;

    void startDownload(const QString &id);
    void cancelDownload(const QString &id);
    void deleteModel(const QString &id);
    void refreshDownloaded();

    // The cleaned reply of model `id`, loading it first when another one (or none) is in memory.
    Reply generate(const QString &id, const QString &instructions, const QString &prompt, std::stop_token stop = {});

    // The id of the model in memory; empty when none is.
    QString loadedModelID() const;
    void setIdleUnloadInterval(std::chrono::milliseconds interval);
    void setGenerationSettings(const GenerationSettings &settings);

    QString hubCacheRoot() const { return m_hubCacheRoot; }
    std::weak_ptr<LocalModelRunner> runner() const { return m_runner; }
    // The folder "huggingface" inside the program's models folder, worked out once per process.
    static QString standardHubCacheRoot();
    QString markerFolder() const;
    static QString markerName(const QString &id);
    static bool isValidRepositoryID(const QString &id);

signals:
    void downloadingChanged();
    void lastErrorChanged();
    void downloadedIDsChanged();

private:
    struct Download;

    void syncDownloaded();
    void finishDownload(const QString &id, hub::ModelDownloads::Ticket ticket,
                        std::expected<std::unique_ptr<LlamaModel>, QString> result);
    static std::expected<std::unique_ptr<LlamaModel>, QString> runDownload(const QString &id,
                                                                           ModelDownloader *downloader,
                                                                           const std::function<void(double)> &progress,
                                                                           std::stop_token stop);
    friend class LocalModelRunner;
    void scheduleIdleUnload();
    void unloadIfIdle();

    QString m_hubCacheRoot;
    std::shared_ptr<ModelDownloader> m_downloader;
    // Progress, markers and failures of every download; the transfers themselves run on the pool below.
    hub::ModelDownloads m_downloads;
    QMap<QString, std::shared_ptr<Download>> m_running;
    QTimer m_idleTimer;

    mutable std::mutex m_stateMutex; // guards m_downloaded
    QSet<QString> m_downloaded;

    std::shared_ptr<LocalModelRunner> m_runner;

    // Declared last: destroyed first, it waits for the (stopped) downloads while everything else still exists.
    QThreadPool m_downloadPool;
};

// Stands for one downloaded local model as a provider. It may outlive the provider: its generations then
// fail instead of reaching a provider that is gone.
class LocalModelHandle : public LLMProvider
{
public:
    LocalModelHandle(QString id, const LocalModelProvider *owner) : m_id(std::move(id)), m_runner(owner->runner()) {}

    QString id() const { return m_id; }
    QString name() const override { return m_id; }
    int contextCharacters() const override { return 12000; }
    bool isAvailable() const override { return true; }
    Reply generate(const QString &instructions, const QString &prompt, std::stop_token stop = {}) override;

private:
    QString m_id;
    std::weak_ptr<LocalModelRunner> m_runner;
};

} // namespace qelo::llm
