#include "speech/WhisperModelManager.h"

#include "hub/HubDownload.h"
#include "speech/SpeechModelCatalog.h"

#include <QCoreApplication>

namespace qelo::speech {

namespace {

const QString revision = QStringLiteral("main");

QString downloadFailed(const QString &description)
{
    return QCoreApplication::translate("WhisperModelManager", "下載失敗：%1").arg(description);
}

} // namespace

QList<WhisperModelInfo> WhisperModelInfo::all()
{
    QList<WhisperModelInfo> models;
    for (const SpeechModelInfo &info : speechModelCatalog()) {
        if (info.engine == SpeechEngineKind::whisper)
            models.append({info.source, info.title, info.sizeMB, info.note, info.recommended, info.repository,
                           info.files.value(0)});
    }
    return models;
}

std::optional<WhisperModelInfo> WhisperModelInfo::find(const QString &id)
{
    for (const WhisperModelInfo &model : all()) {
        if (model.id == id)
            return model;
    }
    return std::nullopt;
}

WhisperModelManager::WhisperModelManager(const QString &modelsDirectory, QObject *parent)
    : QObject(parent)
    , m_cache(hub::HubCache::rootIn(modelsDirectory))
{
}

void WhisperModelManager::refreshDownloaded()
{
    QMap<QString, QString> found;
    for (const WhisperModelInfo &model : WhisperModelInfo::all()) {
        if (const auto file = m_cache.completeFile(model.repository, revision, model.file))
            found.insert(model.id, *file);
    }
    setDownloaded(found);
}

void WhisperModelManager::startDownload(const QString &id, std::function<void()> completion)
{
    if (m_tasks.contains(id))
        return;
    setLastError(std::nullopt);
    const auto model = WhisperModelInfo::find(id);
    if (!model) {
        setLastError(downloadFailed(QCoreApplication::translate("WhisperModelManager", "未知的語音模型：%1").arg(id)));
        return;
    }
    setDownloading(id, 0.0);
    auto *download = new hub::HubDownload(m_cache.root(), {model->repository, revision, {model->file}}, this);
    m_tasks.insert(id, download);
    connect(download, &hub::HubDownload::progressChanged, this, [this, id, download](double fraction) {
        if (m_tasks.value(id) == download)
            setDownloading(id, fraction);
    });
    connect(download, &hub::HubDownload::finished, this,
            [this, id, download, completion = std::move(completion)] { onFinished(id, download, completion); });
    download->start();
}

void WhisperModelManager::onFinished(const QString &id, hub::HubDownload *download,
                                     const std::function<void()> &completion)
{
    download->deleteLater();
    if (m_tasks.value(id) != download)
        return; // cancelled: the entries are gone already, and a cancellation says nothing
    m_tasks.remove(id);
    setDownloading(id, std::nullopt);
    const auto &result = download->result();
    if (result) {
        refreshDownloaded();
        if (completion)
            completion();
    } else if (!result.error().isCancelled()) {
        setLastError(downloadFailed(result.error().message));
    }
}

void WhisperModelManager::cancelDownload(const QString &id)
{
    const QPointer<hub::HubDownload> download = m_tasks.take(id);
    setDownloading(id, std::nullopt);
    if (download)
        download->cancel();
}

void WhisperModelManager::deleteModel(const QString &id)
{
    if (!m_downloaded.contains(id))
        return;
    if (const auto model = WhisperModelInfo::find(id))
        m_cache.removeFile(model->repository, revision, model->file);
    refreshDownloaded();
}

void WhisperModelManager::setDownloaded(QMap<QString, QString> downloaded)
{
    if (m_downloaded == downloaded)
        return;
    m_downloaded = std::move(downloaded);
    emit downloadedChanged();
}

void WhisperModelManager::setDownloading(const QString &id, std::optional<double> fraction)
{
    if (fraction ? m_downloading.value(id, -1.0) == *fraction : !m_downloading.contains(id))
        return;
    if (fraction)
        m_downloading.insert(id, *fraction);
    else
        m_downloading.remove(id);
    emit downloadingChanged();
}

void WhisperModelManager::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

} // namespace qelo::speech
