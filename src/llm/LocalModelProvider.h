#pragma once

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

    QMap<QString, double> downloading() const { return m_downloading; }
    // Text of the last failed download; empty when there is none.
    QString lastError() const { return m_lastError; }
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

    void setLastError(const QString &error);
    void setProgress(const QString &id, double fraction);
    void removeDownload(const QString &id);
    void finishDownload(const QString &id, quint64 serial, std::expected<std::unique_ptr<LlamaModel>, QString> result);
    static std::expected<std::unique_ptr<LlamaModel>, QString> runDownload(const QString &id,
                                                                           ModelDownloader *downloader,
                                                                           const std::function<void(double)> &progress,
                                                                           std::stop_token stop);
    std::optional<QString> modelFile(const QString &id) const;
    void scheduleIdleUnload();
    void unloadIfIdle();

    QString m_hubCacheRoot;
    std::shared_ptr<ModelDownloader> m_downloader;
    QMap<QString, double> m_downloading;
    QMap<QString, std::shared_ptr<Download>> m_downloads;
    quint64 m_nextSerial = 0;
    QString m_lastError;
    QTimer m_idleTimer;

    mutable std::mutex m_stateMutex; // guards m_downloaded and m_generationSettings
    QSet<QString> m_downloaded;
    GenerationSettings m_generationSettings;

    mutable std::mutex m_modelMutex; // guards the model in memory
    std::unique_ptr<LlamaModel> m_model;
    QString m_modelID;

    // Declared last: destroyed first, it waits for the (stopped) downloads while everything else still exists.
    QThreadPool m_downloadPool;
};

// Stands for one downloaded local model as a provider.
class LocalModelHandle : public LLMProvider
{
public:
    LocalModelHandle(QString id, LocalModelProvider *owner) : m_id(std::move(id)), m_owner(owner) {}

    QString id() const { return m_id; }
    QString name() const override { return m_id; }
    int contextCharacters() const override { return 12000; }
    bool isAvailable() const override { return true; }
    Reply generate(const QString &instructions, const QString &prompt, std::stop_token stop = {}) override;

private:
    QString m_id;
    LocalModelProvider *m_owner;
};

} // namespace qelo::llm
