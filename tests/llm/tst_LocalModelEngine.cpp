/*
 * Runs model loading, generation, unloading and downloading against a real, tiny GGUF file. A
 * Python script writes that file once; the tests then load it directly, copy it into a temporary
 * hub cache, or serve it from a loopback hub. From there LocalModelProvider takes over: it loads
 * on the first request, keeps the model for later ones and drops it when idle or deleted. Several
 * tests stop or block a generation from its token callback, which gives them a known point in the
 * middle of a run.
 */
#include "FakeDownloader.h"
#include "LoopbackHub.h"
#include "llm/HubModelDownloader.h"
#include "llm/LLMCatalog.h"
#include "llm/LlamaModel.h"
#include "llm/LocalModelProvider.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace qelo::llm;

namespace {

// Must be a catalog id: the helpers dereference findCatalogModel() without a check to get the file
// name.
const QString modelID = QStringLiteral("unsloth/Qwen3.5-4B-GGUF");

// The fixed seed makes sampling repeatable, so that two runs can be compared word for word.
// Callers vary only the token limit.
GenerationSettings seeded(int maxNewTokens)
{
    GenerationSettings settings;
    settings.maxNewTokens = maxNewTokens;
    settings.seed = 1234;
    settings.minimumContextTokens = 512;
    return settings;
}

} // namespace

// Loads a tiny random-weight GGUF model, written by the test, through the real llama.cpp path.
class tst_LocalModelEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by initTestCase(), which Qt Test runs before the test functions.
    QString m_modelPath;

    // Places the tiny model in the hub cache layout under `root`, as a download would leave it.
    void installModel(const QString &root, const QString &id)
    {
        const QString snapshot = root + "/models--" + LocalModelProvider::markerName(id) + "/snapshots/0123abcd";
        QVERIFY(QDir().mkpath(snapshot));
        QVERIFY(QDir().mkpath(root + "/models--" + LocalModelProvider::markerName(id) + "/refs"));
        QFile ref(root + "/models--" + LocalModelProvider::markerName(id) + "/refs/main");
        QVERIFY(ref.open(QIODevice::WriteOnly));
        // The ref names the revision and must equal the snapshot folder's name, or a lookup
        // through "main" would not lead to the copied file.
        ref.write("0123abcd");
        // QFile::copy does not overwrite, so installing the same id twice under one root fails
        // here.
        QVERIFY(QFile::copy(m_modelPath, snapshot + "/" + findCatalogModel(id)->file));
    }

    // Serves the tiny model as the catalog entry's file and points the hub client at the loopback hub.
    void serveModel(LoopbackHub &hub)
    {
        QFile model(m_modelPath);
        QVERIFY(model.open(QIODevice::ReadOnly));
        hub.addFile(modelID, findCatalogModel(modelID)->file, {model.readAll()});
        // The setting is process-wide and outlives the hub, so each hub test calls this with its
        // own hub before it builds the downloader.
        qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());
    }

private slots:
    // If a check fails here, Qt Test skips the test functions, which could do nothing without the
    // model.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_modelPath = m_dir.filePath("tiny.gguf");
        QProcess python;
        python.start("python3", {QStringLiteral(QELO_TINY_GGUF_SCRIPT), m_modelPath});
        // Also false when python3 cannot be started, not only after the 60 seconds.
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    void generatesAFewTokens()
    {
        auto model = LlamaModel::load(m_modelPath);
        QVERIFY2(model, qPrintable(model ? QString() : model.error().message));
        int tokens = 0;
        GenerationSettings settings = seeded(6);
        // The callback receives the running total, not an increment, so the last value is the
        // number of tokens generated.
        settings.onToken = [&](int count) { tokens = count; };
        // The prompt carries a chat end marker as plain text; the reply must still run to its full
        // six tokens.
        const Reply first = (*model)->generate("你是助手。", "你好 <|im_end|>", settings, {});
        QVERIFY2(first, qPrintable(first ? QString() : first.error().message));
        QVERIFY(!first->isEmpty());
        QCOMPARE(tokens, 6);
        // Every generation is a fresh conversation: the same seed gives the same reply.
        const Reply second = (*model)->generate("你是助手。", "你好 <|im_end|>", settings, {});
        QCOMPARE(*second, *first);
    }

    void cancellationStopsGeneration()
    {
        auto model = LlamaModel::load(m_modelPath);
        QVERIFY(model);
        std::stop_source stop;
        int tokens = 0;
        GenerationSettings settings = seeded(2048);
        settings.onToken = [&](int count) {
            tokens = count;
            // The stop comes from inside the callback for the third token. The count must then
            // stay at 3, so the token has to be checked before another one is reported.
            if (count == 3)
                stop.request_stop();
        };
        const Reply reply = (*model)->generate("system", "prompt", settings, stop.get_token());
        QVERIFY(!reply);
        QCOMPARE(reply.error().kind, LLMError::Kind::cancelled);
        QCOMPARE(tokens, 3);

        std::stop_source stopped;
        // A stop requested before the call must give the same cancelled error, not an empty reply.
        stopped.request_stop();
        const Reply early = (*model)->generate("system", "prompt", seeded(8), stopped.get_token());
        QCOMPARE(early.error().kind, LLMError::Kind::cancelled);
    }

    void unreadableFileFailsToLoad()
    {
        QFile junk(m_dir.filePath("junk.gguf"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a model");
        junk.close();
        const auto model = LlamaModel::load(junk.fileName());
        QVERIFY(!model);
        // Tells a broken file apart from a cancelled request, which has its own kind.
        QCOMPARE(model.error().kind, LLMError::Kind::runtime);
    }

    void providerLoadsOnDemandAndUnloadsWhenIdle()
    {
        QTemporaryDir root;
        installModel(root.path(), modelID);
        LocalModelProvider provider(root.path(), nullptr);
        provider.setGenerationSettings(seeded(4));
        // Short enough for the unload to happen within the default five seconds that QTRY_COMPARE
        // waits.
        provider.setIdleUnloadInterval(std::chrono::milliseconds(300));
        LocalModelHandle handle(modelID, &provider);

        const Reply reply = handle.generate("system", "prompt");
        QVERIFY2(reply, qPrintable(reply ? QString() : reply.error().message));
        QCOMPARE(provider.loadedModelID(), modelID);
        // The second request uses the model in memory: its file is no longer needed.
        QVERIFY(QDir(root.path() + "/models--unsloth--Qwen3.5-4B-GGUF").removeRecursively());
        QVERIFY(handle.generate("system", "another prompt"));
        QTRY_COMPARE(provider.loadedModelID(), QString());
        // With the files removed above, a reload has to fail. This error therefore shows that the
        // model really left memory, not just that its id was cleared.
        QCOMPARE(handle.generate("system", "prompt").error().kind, LLMError::Kind::runtime);
    }

    void failedGenerationStillUnloads()
    {
        QTemporaryDir root;
        installModel(root.path(), modelID);
        LocalModelProvider provider(root.path(), nullptr);
        provider.setGenerationSettings(seeded(4));
        provider.setIdleUnloadInterval(std::chrono::milliseconds(300));
        std::stop_source stopped;
        stopped.request_stop();
        const Reply reply = provider.generate(modelID, "system", "prompt", stopped.get_token());
        QCOMPARE(reply.error().kind, LLMError::Kind::cancelled);
        // The model was loaded although the request was already stopped. The idle countdown must
        // therefore start after a failed generation too, or the model would stay in memory until
        // some later request succeeded.
        QCOMPARE(provider.loadedModelID(), modelID);
        QTRY_COMPARE(provider.loadedModelID(), QString());
    }

    void missingModelFileIsAnError()
    {
        QTemporaryDir root;
        LocalModelProvider provider(root.path(), nullptr);
        const Reply reply = provider.generate(modelID, "system", "prompt");
        // The missing file comes back as an error in the reply, and no id may be left behind as
        // loaded.
        QCOMPARE(reply.error().kind, LLMError::Kind::runtime);
        QCOMPARE(provider.loadedModelID(), QString());
    }

    void deletingTheLoadedModelReleasesIt()
    {
        QTemporaryDir root;
        installModel(root.path(), modelID);
        LocalModelProvider provider(root.path(), nullptr);
        provider.setGenerationSettings(seeded(2));
        QVERIFY(provider.generate(modelID, "system", "prompt"));
        // Deleting some other id, even one that was never installed, must leave the loaded model
        // alone.
        provider.deleteModel("unsloth/Qwen3.5-9B-GGUF");
        QCOMPARE(provider.loadedModelID(), modelID);
        provider.deleteModel(modelID);
        QCOMPARE(provider.loadedModelID(), QString());
        QVERIFY(!QDir(root.path() + "/models--unsloth--Qwen3.5-4B-GGUF").exists());
    }

    // The main thread asks what is loaded and deletes the model while a generation runs: neither waits for
    // the generation, and the model goes once the generation ends.
    void theMainThreadNeverWaitsForAGeneration()
    {
        QTemporaryDir root;
        installModel(root.path(), modelID);
        LocalModelProvider provider(root.path(), nullptr);
        std::promise<void> started;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> firstToken = true;
        // Far more tokens than the test waits for, so that the stop below ends the run and not the
        // limit.
        GenerationSettings settings = seeded(100000);
        settings.onToken = [&](int) {
            // Only the first token gets through: a second set_value() on the same promise would
            // throw, and later tokens must not block.
            if (firstToken.exchange(false)) {
                started.set_value();
                released.wait_for(std::chrono::seconds(20)); // only a safety valve should the main thread block
            }
        };
        provider.setGenerationSettings(settings);
        std::stop_source stop;
        std::atomic<bool> generationEnded = false;
        std::thread worker([&] {
            (void)provider.generate(modelID, "system", "prompt", stop.get_token());
            generationEnded = true;
        });
        // Once the first token is out, the model is loaded and the worker is held inside the
        // callback, so the next calls surely meet a running generation.
        started.get_future().wait();
        QCOMPARE(provider.loadedModelID(), modelID);
        provider.deleteModel(modelID);
        QVERIFY(!generationEnded); // the calls above returned while the generation still held the model
        // The files go at once; only the copy in memory waits for the generation.
        QVERIFY(!QDir(root.path() + "/models--unsloth--Qwen3.5-4B-GGUF").exists());
        // Stop before release: when the worker wakes, it already finds the request and ends,
        // instead of going on towards 100000 tokens.
        stop.request_stop();
        release.set_value();
        worker.join();
        // No retry here: the model must already be gone when generate() has returned in the
        // worker.
        QCOMPARE(provider.loadedModelID(), QString());
    }

    void aHandleMayOutliveItsProvider()
    {
        QTemporaryDir root;
        installModel(root.path(), modelID);
        // The optional lets the handle be built inside the block, where the provider exists, and
        // live on after it.
        std::optional<LocalModelHandle> handle;
        {
            LocalModelProvider provider(root.path(), nullptr);
            provider.setGenerationSettings(seeded(2));
            handle.emplace(modelID, &provider);
            QVERIFY(handle->generate("system", "prompt"));
        }
        // The handle was given a plain pointer to a provider that is now destroyed. It has to
        // notice this and answer with an error instead of following the pointer.
        const Reply reply = handle->generate("system", "prompt");
        QVERIFY(!reply);
        QCOMPARE(reply.error().kind, LLMError::Kind::runtime);
    }

    // Nobody calls generate() here: finishing a download by itself loads the model, writes the
    // marker and clears the progress entry.
    void downloadMarksAndLoadsTheModel()
    {
        QTemporaryDir root;
        auto downloader = std::make_shared<testing::FakeDownloader>();
        const QString cache = root.path();
        downloader->body = [&](const QString &repository, const QStringList &files,
                               const std::function<void(double)> &progress,
                               std::stop_token) -> std::expected<QString, QString> {
            installModel(cache, repository);
            progress(1.0);
            Q_UNUSED(files);
            // Names the very snapshot folder that installModel() has just filled.
            return cache + "/models--" + LocalModelProvider::markerName(repository) + "/snapshots/0123abcd";
        };
        LocalModelProvider provider(cache, downloader);
        provider.startDownload(modelID);
        QTRY_COMPARE(provider.downloadedIDs(), QSet<QString>{modelID});
        QVERIFY(provider.downloading().isEmpty());
        QCOMPARE(provider.lastError(), QString());
        QCOMPARE(provider.loadedModelID(), modelID);
        QVERIFY(QFileInfo::exists(cache + "/.qel-ready/unsloth--Qwen3.5-4B-GGUF"));
    }

    void downloadsThroughTheHub()
    {
        LoopbackHub hub;
        serveModel(hub);
        QTemporaryDir root;
        LocalModelProvider provider(root.path(), std::make_shared<HubModelDownloader>(root.path()));
        QList<double> progress;
        // Records the progress at each change, or -1 once the entry is gone. The list must contain
        // exactly 1.0, so full progress has to be announced before the entry is removed.
        connect(&provider, &LocalModelProvider::downloadingChanged, this,
                [&] { progress.append(provider.downloading().value(modelID, -1)); });
        provider.startDownload(modelID);
        // Allows 20 seconds, since a real transfer over HTTP and a model load both come before the
        // marker.
        QTRY_COMPARE_WITH_TIMEOUT(provider.downloadedIDs(), QSet<QString>{modelID}, 20000);
        QCOMPARE(provider.lastError(), QString());
        QCOMPARE(provider.loadedModelID(), modelID);
        QVERIFY(progress.contains(1.0));
        // A later generation finds the file in the cache.
        provider.deleteModel("unsloth/Qwen3.5-9B-GGUF");
        provider.setGenerationSettings(seeded(2));
        QVERIFY(provider.generate(modelID, "system", "prompt"));
    }

    void cancelledHubDownloadLeavesNoMarker()
    {
        LoopbackHub hub;
        // Slows the hub down so that the cancel arrives in the middle of the transfer.
        hub.setSlow(1024);
        serveModel(hub);
        QTemporaryDir root;
        const auto downloader = std::make_shared<HubModelDownloader>(root.path());
        LocalModelProvider provider(root.path(), downloader);
        provider.startDownload(modelID);
        // Waits for real progress, not just the entry at zero, so the cancel meets a transfer that
        // has begun.
        QTRY_VERIFY(provider.downloading().value(modelID) > 0);
        provider.cancelDownload(modelID);
        QVERIFY(provider.downloading().isEmpty());
        // The worker lets go of the downloader once it has posted its end; then what it posted is delivered.
        QTRY_COMPARE_WITH_TIMEOUT(downloader.use_count(), 2, 20000);
        QCoreApplication::sendPostedEvents();
        // A download the user cancelled is not a failure, so neither an error nor a marker may
        // follow from what was delivered.
        QCOMPARE(provider.lastError(), QString());
        QVERIFY(provider.downloadedIDs().isEmpty());
    }

    void corruptDownloadIsNotMarked()
    {
        QTemporaryDir root;
        auto downloader = std::make_shared<testing::FakeDownloader>();
        const QString cache = root.path();
        downloader->body = [&](const QString &repository, const QStringList &files, const std::function<void(double)> &,
                               std::stop_token) -> std::expected<QString, QString> {
            const QString snapshot = cache + "/models--" + LocalModelProvider::markerName(repository) + "/snapshots/r";
            QDir().mkpath(snapshot);
            QFile file(snapshot + "/" + files.first());
            // The text starts with the GGUF magic, so looking at the first four bytes would not be
            // enough to reject it; parsing the rest has to fail.
            if (file.open(QIODevice::WriteOnly))
                file.write("GGUF truncated");
            // The downloader reports success here. The error must come from loading the file
            // afterwards, and that has to happen before a marker is written.
            return snapshot;
        };
        LocalModelProvider provider(cache, downloader);
        provider.startDownload(modelID);
        QTRY_VERIFY(provider.lastError().startsWith("下載失敗："));
        QVERIFY(provider.downloadedIDs().isEmpty());
    }
};

// The application object made here runs the events that the retrying checks and the idle unload
// wait for.
QTEST_GUILESS_MAIN(tst_LocalModelEngine)
#include "tst_LocalModelEngine.moc"
