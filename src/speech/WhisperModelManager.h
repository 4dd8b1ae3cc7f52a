#pragma once

#include "hub/HubCache.h"
#include "hub/ModelDownloads.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace qelo::speech {

// A Whisper model the manager can download: every Whisper entry of the speech-model catalog.
struct WhisperModelInfo
{
    QString id;
    QString title;
    qint64 sizeMB = 0;
    QString note;
    bool recommended = false;
    QString repository;
    QString file;

    static QList<WhisperModelInfo> all();
    static std::optional<WhisperModelInfo> find(const QString &id);

    friend bool operator==(const WhisperModelInfo &, const WhisperModelInfo &) = default;
};

// Downloads Whisper models from the model hub into the hub cache inside the Models folder, reports each
// download's progress and the last failure, finds the installed models and deletes them. A model counts as
// installed only when its file is complete and verified; a complete file without a marker (as earlier
// versions left them) is marked when found. Lives on the main thread.
class WhisperModelManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QMap<QString, QString> downloaded READ downloaded NOTIFY downloadedChanged)
    Q_PROPERTY(QMap<QString, double> downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    explicit WhisperModelManager(const QString &modelsDirectory, QObject *parent = nullptr);

    // Model id → its model file.
    QMap<QString, QString> downloaded() const { return m_downloaded; }
    // Model id → fraction done, for each download in progress.
    QMap<QString, double> downloading() const { return m_downloads.downloading(); }
    std::optional<QString> lastError() const { return m_downloads.lastError(); }
    // The last failure of the download of `id`, until it is downloaded again.
    std::optional<QString> downloadFailure(const QString &id) const { return m_downloads.failure(id); }
    QString lastErrorText() const { return m_downloads.lastError().value_or(QString()); }
    bool isDownloading(const QString &id) const { return m_downloads.isDownloading(id); }
    // The folder of completion markers inside the hub cache.
    static QString markerFolder(const QString &modelsDirectory);

    void refreshDownloaded();
    // Starts a download and returns at once. `completion` runs after a successful download and rescan.
    // Nothing happens while the same model is already downloading.
    void startDownload(const QString &id, std::function<void()> completion = {});
    void cancelDownload(const QString &id);
    void deleteModel(const QString &id);

signals:
    void downloadedChanged();
    void downloadingChanged();
    void lastErrorChanged();

private:
    void setDownloaded(QMap<QString, QString> downloaded);

    hub::HubCache m_cache;
    hub::ModelDownloads m_downloads;
    QMap<QString, QString> m_downloaded;
};

} // namespace qelo::speech
