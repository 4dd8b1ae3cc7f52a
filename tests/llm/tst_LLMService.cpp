/*
 * Checks how local models are tracked on disk, downloaded, deleted and chosen. Most cases build a
 * LocalModelProvider over a temporary cache folder, prepare that folder by hand and compare the
 * ids, progress and errors the provider reports. The choice cases put an LLMService on top and
 * look at which model's handle it returns for a backend and a selection. Download cases need the
 * Qt event loop, since a worker posts its progress and its end to the provider.
 */
#include "FakeDownloader.h"
#include "llm/LLMCatalog.h"
#include "llm/LLMService.h"
#include "app/AppSettings.h"

#include <QSettings>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::llm;

// Lets a QVariant carry the enum, which the data table of providerChoice needs for its first
// column.
Q_DECLARE_METATYPE(LLMBackend)

namespace {

// Leaves an empty file whose name encodes the id, such as unsloth--Qwen3.5-4B-GGUF; the name alone
// makes the model count as downloaded. Call it before building the provider, or call
// refreshDownloaded() afterwards.
void writeMarker(const QString &root, const QString &id)
{
    QDir().mkpath(root + "/.qel-ready");
    QFile marker(root + "/.qel-ready/" + LocalModelProvider::markerName(id));
    // By default a failed QVERIFY returns from this helper only: the test is marked as failed, but
    // its caller runs on.
    QVERIFY(marker.open(QIODevice::WriteOnly));
}

// Gives an empty string both for a null provider and for one that is not a LocalModelHandle, so
// the tests can write "no local model" as "".
QString handleID(const std::shared_ptr<LLMProvider> &provider)
{
    const auto handle = std::dynamic_pointer_cast<LocalModelHandle>(provider);
    return handle ? handle->id() : QString();
}

} // namespace

class tst_LLMService : public QObject
{
    Q_OBJECT

private slots:
    void markersMakeModelsDownloaded()
    {
        QTemporaryDir root;
        writeMarker(root.path(), "unsloth/Qwen3.5-4B-GGUF");
        LocalModelProvider provider(root.path(), nullptr);
        QCOMPARE(provider.downloadedIDs(), QSet<QString>{"unsloth/Qwen3.5-4B-GGUF"});

        // The spy starts after construction, so it counts only what the refreshes emit: nothing
        // while the set of ids is unchanged, one signal once a marker is added.
        QSignalSpy changed(&provider, &LocalModelProvider::downloadedIDsChanged);
        provider.refreshDownloaded();
        QCOMPARE(changed.count(), 0);
        writeMarker(root.path(), "Qwen/Qwen3-8B-GGUF");
        provider.refreshDownloaded();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(provider.downloadedIDs().size(), 2);
    }

    void unreadableMarkerFolderMeansNothingDownloaded()
    {
        QTemporaryDir root;
        // A plain file takes the place of the cache root, so no marker folder can be created or
        // listed below it.
        QFile blocker(root.path() + "/hub");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LocalModelProvider provider(root.path() + "/hub", nullptr);
        QVERIFY(provider.downloadedIDs().isEmpty());
    }

    void deleteRemovesMarkerAndRepository()
    {
        QTemporaryDir root;
        const QString id = "unsloth/Qwen3.5-4B-GGUF";
        writeMarker(root.path(), id);
        // The cache folder of a repository is "models--" plus the id with its slash turned into
        // "--".
        QVERIFY(QDir().mkpath(root.path() + "/models--unsloth--Qwen3.5-4B-GGUF/snapshots/abc"));
        LocalModelProvider provider(root.path(), nullptr);
        provider.deleteModel(id);
        QVERIFY(provider.downloadedIDs().isEmpty());
        QVERIFY(!QDir(root.path() + "/models--unsloth--Qwen3.5-4B-GGUF").exists());
    }

    void deleteNeverLeavesTheCache()
    {
        QTemporaryDir root;
        QVERIFY(QDir().mkpath(root.path() + "/hub"));
        QVERIFY(QDir().mkpath(root.path() + "/keep"));
        LocalModelProvider provider(root.path() + "/hub", nullptr);
        // Joined to the root as plain paths, both ids would reach the sibling folder: hub/../keep
        // and hub/x/../../keep are the same place. Neither call may remove it.
        provider.deleteModel("../keep");
        provider.deleteModel("x/../../keep");
        QVERIFY(QDir(root.path() + "/keep").exists());
    }

    void downloadRunsOnceAndCancelsSilently()
    {
        QTemporaryDir root;
        auto downloader = std::make_shared<testing::FakeDownloader>();
        downloader->body = testing::FakeDownloader::untilStopped();
        LocalModelProvider provider(root.path(), downloader);
        const QString id = "unsloth/Qwen3.5-4B-GGUF";
        provider.startDownload(id);
        // A second start for an id already under way must change nothing; the call count of 1
        // below proves it.
        provider.startDownload(id);
        // startDownload() enters the id at 0.0 before the event loop has run. The fallback of -1
        // tells a missing entry from one at zero.
        QCOMPARE(provider.downloading().value(id, -1), 0.0);
        QTRY_COMPARE(provider.downloading().value(id), 0.25);
        QCOMPARE(downloader->calls.load(), 1);

        QSignalSpy errors(&provider, &LocalModelProvider::lastErrorChanged);
        provider.cancelDownload(id);
        // The entry goes at once, while the worker may still be inside the body.
        QVERIFY(!provider.downloading().contains(id));
        // The worker lets go of the downloader once it has posted its last progress and its end; then
        // everything it posted is delivered.
        QTRY_COMPARE(downloader.use_count(), 2);
        // Delivers the late 0.5 and the "stopped" error; the first must not bring the entry back,
        // the second must not show as an error.
        QCoreApplication::sendPostedEvents();
        QVERIFY(!provider.downloading().contains(id)); // late progress is dropped
        QCOMPARE(errors.count(), 0);
        QVERIFY(provider.downloadedIDs().isEmpty());
    }

    void failedDownloadShowsErrorUntilNextStart()
    {
        QTemporaryDir root;
        auto downloader = std::make_shared<testing::FakeDownloader>();
        downloader->body = [](const QString &, const QStringList &, const std::function<void(double)> &,
                              std::stop_token) -> std::expected<QString, QString> {
            return std::unexpected(QStringLiteral("連線逾時"));
        };
        LocalModelProvider provider(root.path(), downloader);
        const QString id = "unsloth/Qwen3.5-9B-GGUF";
        provider.startDownload(id);
        // The provider puts its own prefix in front of the downloader's error text.
        QTRY_COMPARE(provider.lastError(), QStringLiteral("下載失敗：連線逾時"));
        QVERIFY(provider.downloading().isEmpty());
        QVERIFY(provider.downloadedIDs().isEmpty());

        // The body is replaced only after the first fetch has handed back its error; assigning it
        // during a call would be a data race.
        downloader->body = testing::FakeDownloader::untilStopped();
        provider.startDownload(id);
        // Compared without a retry, because the start itself must clear the old error.
        QCOMPARE(provider.lastError(), QString());
        provider.cancelDownload(id);
    }

    void invalidRepositoryIsADownloadError()
    {
        QTemporaryDir root;
        auto downloader = std::make_shared<testing::FakeDownloader>();
        LocalModelProvider provider(root.path(), downloader);
        // The body is left unset: the id has to be turned down before the downloader is reached,
        // and the error still arrives with the usual prefix.
        provider.startDownload("../../etc");
        QTRY_VERIFY(provider.lastError().startsWith("下載失敗："));
        QCOMPARE(downloader->calls.load(), 0);
    }

    // Only the 4B model has a marker in these rows. An empty expected id means no local model is
    // offered, even when another one is downloaded: the service does not swap in a model the user
    // did not select.
    void providerChoice_data()
    {
        QTest::addColumn<LLMBackend>("backend");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("preferred");
        const QString downloaded = "unsloth/Qwen3.5-4B-GGUF";
        const QString other = "unsloth/Qwen3.5-9B-GGUF";
        QTest::newRow("automatic, selection downloaded") << LLMBackend::automatic << downloaded << downloaded
                                                         << downloaded;
        QTest::newRow("automatic, selection missing") << LLMBackend::automatic << other << "" << "";
        QTest::newRow("local model, selection missing, another downloaded") << LLMBackend::localModel << other << "" << "";
        QTest::newRow("local model, selection downloaded") << LLMBackend::localModel << downloaded << downloaded << downloaded;
        QTest::newRow("on-device only never falls back") << LLMBackend::onDevice << downloaded << ""
                                                         << "";
    }
    void providerChoice()
    {
        QFETCH(LLMBackend, backend);
        QFETCH(QString, selected);
        QFETCH(QString, active);
        QFETCH(QString, preferred);
        QTemporaryDir root;
        writeMarker(root.path(), "unsloth/Qwen3.5-4B-GGUF");
        LocalModelProvider localModels(root.path(), nullptr);
        // The lambda reads the row's values by reference on each call, so they must outlive the
        // service, as must localModels.
        LLMService service([&] { return LLMService::Choice{backend, selected}; }, localModels);
        QCOMPARE(handleID(service.activeProvider()), active);
        QCOMPARE(handleID(service.preferredProvider()), preferred);
        // Holds for every row, whatever the backend: there is no on-device provider, but there is
        // a status for it.
        QVERIFY(!service.onDeviceProvider());
        QVERIFY(service.onDeviceStatus());
        if (const auto provider = service.activeProvider()) {
            QCOMPARE(provider->contextCharacters(), 12000);
            QVERIFY(provider->isAvailable());
        }
    }

    void followsTheSettings()
    {
        QTemporaryDir root;
        writeMarker(root.path(), "unsloth/Qwen3.5-4B-GGUF");
        // An ini file in the temporary folder keeps the user's real settings out of the test.
        QSettings defaults(root.filePath("settings.ini"), QSettings::IniFormat);
        qelo::app::AppSettings settings(defaults);
        settings.setLocalModel("unsloth/Qwen3.5-9B-GGUF");
        LocalModelProvider localModels(root.path(), nullptr);
        LLMService service(settings, localModels);
        QVERIFY(!service.activeProvider());
        // The same service must see this change on its next call, so it may not keep the choice it
        // found at construction.
        settings.setLocalModel("unsloth/Qwen3.5-4B-GGUF");
        QCOMPARE(handleID(service.activeProvider()), "unsloth/Qwen3.5-4B-GGUF");
        settings.setLlmBackend(LLMBackend::onDevice);
        QVERIFY(!service.activeProvider());
    }

    void standardCacheIsInTheModelsFolder()
    {
        QTemporaryDir home;
        // Set before the provider is built, whose default root lies below this folder. The
        // variable stays set for the rest of the process.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        LocalModelProvider provider;
        QCOMPARE(provider.hubCacheRoot(), home.path() + "/QELO/Models/huggingface");
        QVERIFY(QFileInfo(provider.markerFolder()).isDir());
    }

    void catalog()
    {
        QCOMPARE(catalogModels().size(), 2);
        QVERIFY(catalogModels()[0].recommended);
        QCOMPARE(legacyCatalogModels().size(), 3);
        QCOMPARE(findCatalogModel("Qwen/Qwen3-8B-GGUF")->file, "Qwen3-8B-Q4_K_M.gguf");
        QVERIFY(!findCatalogModel("mlx-community/Qwen3-8B-4bit"));
        // The settings' default model for small and large machines must be one the catalog can download.
        QCOMPARE(qelo::app::defaultLocalModel(16106127359ull), catalogModels()[1].id);
        // The limit is 15 GiB, 15 × 1073741824 = 16106127360, and belongs to the upper side: this
        // value picks the first catalog entry, one byte less the second.
        QCOMPARE(qelo::app::defaultLocalModel(16106127360ull), catalogModels()[0].id);
    }
};

// Creates a QCoreApplication, which provides the event loop without needing a display.
QTEST_GUILESS_MAIN(tst_LLMService)
#include "tst_LLMService.moc"
