#pragma once

#include "hub/HubCache.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace qelo::hub {
class HubDownload;
}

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
// installed only when its file is complete and verified. Lives on the main thread.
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
    QMap<QString, double> downloading() const { return m_downloading; }
    std::optional<QString> lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    bool isDownloading(const QString &id) const { return m_tasks.contains(id); }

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
    void setDownloading(const QString &id, std::optional<double> fraction);
    void setLastError(std::optional<QString> error);
    void onFinished(const QString &id, hub::HubDownload *download, const std::function<void()> &completion);

    hub::HubCache m_cache;
    QMap<QString, QString> m_downloaded;
    QMap<QString, double> m_downloading;
    std::optional<QString> m_lastError;
    QHash<QString, QPointer<hub::HubDownload>> m_tasks;
};

} // namespace qelo::speech
