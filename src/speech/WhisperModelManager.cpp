/*
 * Joins the catalog's Whisper entries with the hub cache and the download tracker to keep a map
 * from model id to installed file. The map is rebuilt from disk by a rescan, which also follows
 * each successful download and each deletion, and a change signal goes out only when the map
 * differs. Download progress and errors stay in the tracker, whose signals are passed on.
 */
#include "speech/WhisperModelManager.h"

#include "speech/SpeechModelCatalog.h"

#include <QCoreApplication>

namespace qelo::speech {

namespace {

// Downloads, lookups and removals must all name the same revision, or a downloaded file would not
// be found again.
const QString revision = QStringLiteral("main");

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
    , m_downloads(m_cache.root(), markerFolder(modelsDirectory))
{
    connect(&m_downloads, &hub::ModelDownloads::downloadingChanged, this, &WhisperModelManager::downloadingChanged);
    connect(&m_downloads, &hub::ModelDownloads::lastErrorChanged, this, &WhisperModelManager::lastErrorChanged);
}

QString WhisperModelManager::markerFolder(const QString &modelsDirectory)
{
    return hub::HubCache::rootIn(modelsDirectory) + QStringLiteral("/.qel-ready-whisper");
}

void WhisperModelManager::refreshDownloaded()
{
    m_downloads.refresh();
    QMap<QString, QString> found;
    for (const WhisperModelInfo &model : WhisperModelInfo::all()) {
        const auto file = m_cache.completeFile(model.repository, revision, model.file);
        if (!file)
            continue;
        // Marks a complete file only if it has no marker yet; a model whose marker cannot be
        // written stays off the list.
        if (!m_downloads.isComplete(model.id) && !m_downloads.markComplete(model.id))
            continue;
        found.insert(model.id, *file);
    }
    setDownloaded(found);
}

// The completion is dropped without a call when the download fails, the id is unknown or the model
// is already downloading.
void WhisperModelManager::startDownload(const QString &id, std::function<void()> completion)
{
    if (m_downloads.isDownloading(id))
        return;
    const auto model = WhisperModelInfo::find(id);
    if (!model) {
        m_downloads.fail(QCoreApplication::translate("WhisperModelManager", "未知的語音模型：%1").arg(id));
        return;
    }
    m_downloads.start(id, {model->repository, revision, {model->file}},
                      [this, completion = std::move(completion)](const std::expected<QString, QString> &snapshot) {
                          if (!snapshot)
                              return;
                          // Rescans first, so the completion already sees the new model in the
                          // map.
                          refreshDownloaded();
                          if (completion)
                              completion();
                      });
}

void WhisperModelManager::cancelDownload(const QString &id)
{
    m_downloads.cancel(id);
}

void WhisperModelManager::deleteModel(const QString &id)
{
    if (!m_downloaded.contains(id))
        return;
    // With the marker gone first, an interruption leaves a file without a marker, which a rescan
    // can adopt, rather than a marker without a file.
    m_downloads.removeMarker(id);
    if (const auto model = WhisperModelInfo::find(id))
        m_cache.removeFile(model->repository, revision, model->file);
    // Reads the disk again instead of just dropping the id, so a file that could not be removed is
    // listed again.
    refreshDownloaded();
}

void WhisperModelManager::setDownloaded(QMap<QString, QString> downloaded)
{
    if (m_downloaded == downloaded)
        return;
    m_downloaded = std::move(downloaded);
    emit downloadedChanged();
}

} // namespace qelo::speech
