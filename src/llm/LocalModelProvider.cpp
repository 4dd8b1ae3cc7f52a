/*
 * Two paths meet in one runner that holds the loaded model. A download starts on the main thread,
 * fetches and loads the file on a pool thread, and comes back by a queued call to finishDownload,
 * which records it as complete and offers the loaded model to the runner. A generation comes from
 * a worker thread through the provider or a handle, takes the run lock, loads the model if needed
 * and cleans the reply. Where both locks are held, m_runMutex is taken before m_infoMutex. The
 * idle timer, stopped and restarted by queued calls, unloads the model later.
 */
#include "llm/LocalModelProvider.h"

#include "app/AppFolders.h"
#include "common/Mailbox.h"
#include "hub/HubCache.h"
#include "llm/HubModelDownloader.h"
#include "llm/LLMCatalog.h"
#include "llm/ModelReply.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qelo::llm {

struct LocalModelProvider::Download
{
    hub::ModelDownloads::Ticket ticket = 0;
    std::stop_source stop;
};

QString LocalModelProvider::standardHubCacheRoot()
{
    static const QString root = hub::HubCache::rootIn(app::AppFolders::standard().modelsDirectory());
    return root;
}

LocalModelProvider::LocalModelProvider(QObject *parent)
    : LocalModelProvider(standardHubCacheRoot(), std::make_shared<HubModelDownloader>(standardHubCacheRoot()), parent)
{
}

// markerFolder reads m_hubCacheRoot, so that member must stay declared before m_downloads.
LocalModelProvider::LocalModelProvider(const QString &hubCacheRoot, std::shared_ptr<ModelDownloader> downloader, QObject *parent)
    : QObject(parent), m_hubCacheRoot(hubCacheRoot), m_downloader(std::move(downloader)),
      m_downloads(hubCacheRoot, markerFolder()), m_runner(std::make_shared<LocalModelRunner>(hubCacheRoot, this))
{
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(std::chrono::seconds(idleUnloadSeconds));
    connect(&m_idleTimer, &QTimer::timeout, this, &LocalModelProvider::unloadIfIdle);
    connect(&m_downloads, &hub::ModelDownloads::downloadingChanged, this, &LocalModelProvider::downloadingChanged);
    connect(&m_downloads, &hub::ModelDownloads::lastErrorChanged, this, &LocalModelProvider::lastErrorChanged);
    connect(&m_downloads, &hub::ModelDownloads::completedChanged, this, &LocalModelProvider::syncDownloaded);
    syncDownloaded();
}

// The stop requests must come first: the pool's destructor waits for its tasks, so without them
// closing could last as long as the downloads.
LocalModelProvider::~LocalModelProvider()
{
    for (const auto &download : std::as_const(m_running))
        download->stop.request_stop();
}

QSet<QString> LocalModelProvider::downloadedIDs() const
{
    std::lock_guard lock(m_stateMutex);
    return m_downloaded;
}

QString LocalModelProvider::markerFolder() const
{
    return m_hubCacheRoot + QStringLiteral("/.qel-ready");
}

QString LocalModelProvider::markerName(const QString &id)
{
    return hub::ModelDownloads::markerName(id);
}

bool LocalModelProvider::isValidRepositoryID(const QString &id)
{
    // "--" would make two ids share one marker name.
    return hub::isValidRepositoryId(id) && !id.contains(QStringLiteral("--"));
}

void LocalModelProvider::refreshDownloaded()
{
    m_downloads.refresh();
}

void LocalModelProvider::syncDownloaded()
{
    {
        // The completed set is copied under the lock because workers read m_downloaded, not
        // m_downloads. An unchanged set returns without a signal.
        std::lock_guard lock(m_stateMutex);
        if (m_downloads.completed() == m_downloaded)
            return;
        m_downloaded = m_downloads.completed();
    }
    // Emitted after the lock is released, because a directly connected slot that calls
    // downloadedIDs would otherwise deadlock on the non-recursive mutex.
    emit downloadedIDsChanged();
}

void LocalModelProvider::startDownload(const QString &id)
{
    const std::optional<hub::ModelDownloads::Ticket> ticket = m_downloads.begin(id);
    if (!ticket)
        return;
    auto download = std::make_shared<Download>();
    download->ticket = *ticket;
    m_running.insert(id, download);

    // Queued calls may run after the provider is gone, so they are posted to the mailbox instead
    // of the provider and check self before they touch it.
    QPointer<LocalModelProvider> self(this);
    const std::shared_ptr<QObject> mailbox = makeMailbox();
    const auto progress = [self, mailbox, id, ticket = *ticket](double fraction) {
        QMetaObject::invokeMethod(
            mailbox.get(),
            [self, id, ticket, fraction] {
                if (self)
                    self->m_downloads.report(id, ticket, fraction);
            },
            Qt::QueuedConnection);
    };
    m_downloadPool.start([self, mailbox, id, download, downloader = m_downloader, progress] {
        auto result = runDownload(id, downloader.get(), progress, download->stop.get_token());
        // The result holds a move-only model; the shared pointer lets the const lambda move it out
        // when it runs.
        QMetaObject::invokeMethod(
            mailbox.get(),
            [self, mailbox, id, ticket = download->ticket,
             result = std::make_shared<decltype(result)>(std::move(result))] {
                if (self)
                    self->finishDownload(id, ticket, std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// Runs on a pool thread, so it is static and gets what it needs as arguments. The id and catalog
// checks come before any transfer, and loading the fetched file is the final test. The error is
// the text to show, empty for a stop request noticed here.
std::expected<std::unique_ptr<LlamaModel>, QString> LocalModelProvider::runDownload(
    const QString &id, ModelDownloader *downloader, const std::function<void(double)> &progress, std::stop_token stop)
{
    if (!isValidRepositoryID(id))
        return std::unexpected(QCoreApplication::translate("LocalModelProvider", "不是有效的模型庫名稱：%1").arg(id));
    const std::optional<CatalogModel> model = findCatalogModel(id);
    if (!model)
        return std::unexpected(QCoreApplication::translate("LocalModelProvider", "目錄中沒有這個模型：%1").arg(id));
    if (!downloader)
        return std::unexpected(QCoreApplication::translate("LocalModelProvider", "無法連線到模型庫。"));
    const auto snapshot = downloader->fetch(id, QStringLiteral("main"), {model->file}, progress, stop);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    if (stop.stop_requested())
        return std::unexpected(QString());
    auto loaded = LlamaModel::load(*snapshot + u'/' + model->file);
    if (!loaded)
        return std::unexpected(loaded.error().message);
    return std::move(*loaded);
}

void LocalModelProvider::finishDownload(const QString &id, hub::ModelDownloads::Ticket ticket,
                                        std::expected<std::unique_ptr<LlamaModel>, QString> result)
{
    // Cancelling and restarting one id can bring a late result from the first worker while the
    // second is registered. With tickets 4 and 5, the result carrying 4 is dropped and download 5
    // goes on.
    const auto running = m_running.value(id);
    if (!running || running->ticket != ticket)
        return; // cancelled: the books were closed then
    m_running.remove(id);
    if (running->stop.stop_requested()) {
        m_downloads.cancel(id);
        return;
    }
    if (!result) {
        m_downloads.end(id, ticket, std::unexpected(result.error()));
        return;
    }
    // The model loaded, so the file is sound: only now does it count as downloaded.
    m_downloads.end(id, ticket, {});
    if (!m_downloads.isComplete(id))
        return;
    // The runner hands back either the model it replaced or, while a generation runs, the new one.
    // The empty task exists only to own that model, so its memory is freed on a pool thread
    // instead of stalling the main thread.
    if (std::unique_ptr<LlamaModel> unused = m_runner->install(id, std::move(*result)))
        QThreadPool::globalInstance()->start([model = std::shared_ptr<LlamaModel>(std::move(unused))] {});
    // Without this, a model installed here but never asked to generate would stay in memory.
    scheduleIdleUnload();
}

void LocalModelProvider::cancelDownload(const QString &id)
{
    // Taking the entry out makes the worker's later result unknown to finishDownload, which then
    // ignores it.
    if (const auto download = m_running.take(id))
        download->stop.request_stop();
    m_downloads.cancel(id);
}

void LocalModelProvider::deleteModel(const QString &id)
{
    // The model is released before its files are removed. The id becomes a folder path that is
    // deleted recursively, so only a valid one gets that far.
    m_runner->release(id);
    if (isValidRepositoryID(id)) {
        m_downloads.removeMarker(id);
        QDir(hub::HubCache(m_hubCacheRoot).repositoryFolder(id)).removeRecursively();
    }
    refreshDownloaded();
}

Reply LocalModelProvider::generate(const QString &id, const QString &instructions, const QString &prompt,
                                   std::stop_token stop)
{
    return m_runner->generate(id, instructions, prompt, stop);
}

QString LocalModelProvider::loadedModelID() const
{
    return m_runner->loadedModelID();
}

void LocalModelProvider::setIdleUnloadInterval(std::chrono::milliseconds interval)
{
    m_idleTimer.setInterval(interval);
}

void LocalModelProvider::setGenerationSettings(const GenerationSettings &settings)
{
    m_runner->setGenerationSettings(settings);
}

void LocalModelProvider::scheduleIdleUnload()
{
    m_idleTimer.start();
}

void LocalModelProvider::unloadIfIdle()
{
    m_runner->releaseIfIdle();
}

LocalModelRunner::LocalModelRunner(QString hubCacheRoot, LocalModelProvider *provider)
    : m_hubCacheRoot(std::move(hubCacheRoot)), m_provider(provider), m_mailbox(makeMailbox())
{
}

std::optional<QString> LocalModelRunner::modelFile(const QString &id) const
{
    const std::optional<CatalogModel> model = findCatalogModel(id);
    if (!model)
        return std::nullopt;
    return hub::HubCache(m_hubCacheRoot).completeFile(id, QStringLiteral("main"), model->file);
}

Reply LocalModelRunner::generate(const QString &id, const QString &instructions, const QString &prompt,
                                 std::stop_token stop)
{
    const QPointer<LocalModelProvider> provider = m_provider;
    QMetaObject::invokeMethod(m_mailbox.get(), [provider] { if (provider) provider->m_idleTimer.stop(); },
                              Qt::QueuedConnection);
    GenerationSettings settings;
    QString loadedID;
    {
        // The settings are copied before the wait for the run lock, so a change made while this
        // call is queued applies to later calls.
        std::lock_guard info(m_infoMutex);
        settings = m_generationSettings;
    }

    Reply reply;
    {
        std::lock_guard run(m_runMutex);
        {
            std::lock_guard info(m_infoMutex);
            loadedID = m_modelID;
        }
        if (!m_model || loadedID != id) {
            // Frees the old model before the new one loads, so this call never holds both; a
            // failed load therefore leaves none.
            releaseNow();
            const std::optional<QString> file = modelFile(id);
            std::expected<std::unique_ptr<LlamaModel>, LLMError> loaded = std::unexpected(
                LLMError::runtime(QCoreApplication::translate("LocalModelProvider", "找不到模型檔案：%1").arg(id)));
            if (file)
                loaded = LlamaModel::load(*file);
            if (loaded) {
                m_model = std::move(*loaded);
                std::lock_guard info(m_infoMutex);
                m_modelID = id;
            } else {
                reply = std::unexpected(loaded.error());
            }
        }
        if (m_model)
            reply = m_model->generate(instructions, prompt, settings, stop);
        bool releaseAfterRun = false;
        {
            std::lock_guard info(m_infoMutex);
            // A release asked for during the run takes effect here, if its id is still the loaded
            // one. The request is cleared either way, so that it cannot unload a model after some
            // later run.
            releaseAfterRun = !m_releaseAfterRun.isEmpty() && m_releaseAfterRun == m_modelID;
            m_releaseAfterRun.clear();
        }
        if (releaseAfterRun)
            releaseNow();
    }
    // Also after a failure: a model of several gigabytes must not stay in memory for good.
    QMetaObject::invokeMethod(m_mailbox.get(), [provider] { if (provider) provider->scheduleIdleUnload(); },
                              Qt::QueuedConnection);

    if (!reply)
        return reply;
    const QString cleaned = cleanModelOutput(*reply, *reply);
    if (cleaned.isEmpty())
        return std::unexpected(LLMError::emptyResponse());
    return cleaned;
}

QString LocalModelRunner::loadedModelID() const
{
    std::lock_guard info(m_infoMutex);
    return m_modelID;
}

void LocalModelRunner::setGenerationSettings(const GenerationSettings &settings)
{
    std::lock_guard info(m_infoMutex);
    m_generationSettings = settings;
}

std::unique_ptr<LlamaModel> LocalModelRunner::install(const QString &id, std::unique_ptr<LlamaModel> model)
{
    // Only tries the lock, since waiting could block the main thread for a whole generation.
    std::unique_lock run(m_runMutex, std::try_to_lock);
    if (!run.owns_lock())
        return model;
    std::unique_ptr<LlamaModel> previous = std::move(m_model);
    m_model = std::move(model);
    std::lock_guard info(m_infoMutex);
    m_modelID = id;
    return previous;
}

void LocalModelRunner::release(const QString &id)
{
    std::unique_lock run(m_runMutex, std::try_to_lock);
    std::lock_guard info(m_infoMutex);
    if (m_modelID != id)
        return;
    if (!run.owns_lock()) {
        m_releaseAfterRun = id;
        return;
    }
    m_model.reset();
    m_modelID.clear();
}

void LocalModelRunner::releaseIfIdle()
{
    // A generation holding the model reschedules the release when it ends.
    std::unique_lock run(m_runMutex, std::try_to_lock);
    if (run.owns_lock())
        releaseNow();
}

// With the run lock held.
void LocalModelRunner::releaseNow()
{
    // The caller's run lock covers m_model. The info lock is taken only for the id, so
    // loadedModelID is not held up while the model's memory is freed.
    m_model.reset();
    std::lock_guard info(m_infoMutex);
    m_modelID.clear();
}

Reply LocalModelHandle::generate(const QString &instructions, const QString &prompt, std::stop_token stop)
{
    // The strong pointer keeps the runner alive until the reply is done, even if the provider is
    // destroyed meanwhile.
    const std::shared_ptr<LocalModelRunner> runner = m_runner.lock();
    if (!runner)
        return std::unexpected(LLMError::runtime(
            QCoreApplication::translate("LocalModelProvider", "本機模型已關閉：%1").arg(m_id)));
    return runner->generate(m_id, instructions, prompt, stop);
}

} // namespace qelo::llm
