/*
 * Runs the model manager against a local hub, with the models kept in a temporary folder. A test
 * registers the files the hub will serve, starts a download by id and lets the event loop run
 * until the manager no longer lists it. It then reads the outcome from the manager's downloaded,
 * downloading and lastError, and counts requests by the range headers the hub recorded. Installed
 * files lie in a hub cache below the huggingface folder, so some tests build or damage that layout
 * by hand. The hub, folder and manager are made anew for each test.
 */
#include "hub/HubCache.h"
#include "speech/WhisperModelManager.h"

#include "LoopbackHub.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// These three must match the catalog's single entry, which modelsComeFromTheCatalog pins; the
// manager is given just the id and finds the repository and file itself.
const QString modelId = u"large-v3-turbo-q5_0"_s;
const QString repository = u"ggerganov/whisper.cpp"_s;
const QString modelFile = u"ggml-large-v3-turbo-q5_0.bin"_s;

QByteArray modelBytes()
{
    return QByteArray(400'000, 'w');
}

} // namespace

class tst_WhisperModelManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHub> m_hub;
    std::unique_ptr<QTemporaryDir> m_models;
    std::unique_ptr<WhisperModelManager> m_manager;

    // Runs the event loop until the download ends, for at most 10 seconds. A failed download ends
    // too, so callers check the outcome themselves.
    void waitForEnd(const QString &id)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager->isDownloading(id), 10000);
    }

private slots:
    void init()
    {
        m_hub = std::make_unique<LoopbackHub>();
        m_models = std::make_unique<QTemporaryDir>();
        // Set before the manager is made, so it finds this test's hub whether it reads the
        // endpoint at construction or at each download.
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
        m_manager = std::make_unique<WhisperModelManager>(m_models->path());
    }

    void cleanup()
    {
        // The manager goes first, because a download may still be using the hub and writing to the
        // folder. The folder goes last, as its destructor deletes it from disk.
        m_manager.reset();
        m_hub.reset();
        m_models.reset();
    }

    void modelsComeFromTheCatalog()
    {
        const auto all = WhisperModelInfo::all();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().id, modelId);
        QCOMPARE(all.first().repository, repository);
        QCOMPARE(all.first().file, modelFile);
    }

    void downloadInstallsAndCallsTheCompletion()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        // A second file in the same repository, which would show up as another request if the
        // manager fetched the whole repository.
        m_hub->addFile(repository, u"ggml-tiny.bin"_s, {"other"});
        int completions = 0;
        QList<double> fractions;
        // Records the model's fraction at each change, with -1 standing for "not listed". A good
        // run therefore starts at 0.0, when the entry appears, and ends at -1, when it is removed.
        connect(m_manager.get(), &WhisperModelManager::downloadingChanged, this,
                [&] { fractions.append(m_manager->downloading().value(modelId, -1)); });
        m_manager->startDownload(modelId, [&] {
            ++completions;
            QVERIFY(m_manager->downloaded().contains(modelId)); // the rescan came first
        });
        QCOMPARE(m_manager->downloading().value(modelId), 0.0);
        waitForEnd(modelId);
        QCOMPARE(completions, 1);
        QVERIFY(m_manager->downloading().isEmpty());
        QVERIFY(!m_manager->lastError());
        const QString file = m_manager->downloaded().value(modelId);
        // The cache folder's name is made from the repository: "ggerganov/whisper.cpp" becomes
        // "models--ggerganov--whisper.cpp". The revision's folder follows below snapshots.
        QVERIFY(file.startsWith(m_models->path() + u"/huggingface/models--ggerganov--whisper.cpp/snapshots/"_s));
        QCOMPARE(QFileInfo(file).size(), modelBytes().size());
        QCOMPARE(m_hub->rangeHeaders.size(), 1); // only the chosen file
        // Since a missing entry would read -1 here, 0.0 proves the model was listed by the first
        // signal.
        QCOMPARE(fractions.first(), 0.0);
        QCOMPARE(fractions.last(), -1.0);

        // A manager that downloaded nothing must reach the same result from the disk alone.
        WhisperModelManager later(m_models->path());
        later.refreshDownloaded();
        QCOMPARE(later.downloaded(), m_manager->downloaded());
    }

    void filesEarlierVersionsDownloadedGetAMarker()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        m_manager->startDownload(modelId);
        waitForEnd(modelId);
        // A marker is a file named after the model id, holding that id as its text.
        const QString marker = QDir(WhisperModelManager::markerFolder(m_models->path())).filePath(modelId);
        QVERIFY(QFile::remove(marker));

        // Earlier versions kept no marker: the complete file alone counts, and is marked when found.
        WhisperModelManager later(m_models->path());
        // The rescan also writes: finding the complete file without a marker puts the marker back,
        // which is read below.
        later.refreshDownloaded();
        QCOMPARE(later.downloaded(), m_manager->downloaded());
        QFile written(marker);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), modelId.toUtf8());

        // A marker whose file went away counts for nothing.
        qelo::hub::HubCache(m_models->path() + u"/huggingface"_s).removeFile(repository, u"main"_s, modelFile);
        // Only the model file is removed and the marker stays, so the rescan has to look at the
        // file and not trust the marker.
        later.refreshDownloaded();
        QVERIFY(later.downloaded().isEmpty());
    }

    void aSecondStartWhileDownloadingDoesNothing()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        m_hub->setSlow(16 * 1024);
        int first = 0;
        int second = 0;
        m_manager->startDownload(modelId, [&] { ++first; });
        // Called before the event loop has run again, with the first download already registered.
        // The call is ignored together with its completion: first ends at 1, second stays 0 and
        // the hub sees one request.
        m_manager->startDownload(modelId, [&] { ++second; });
        waitForEnd(modelId);
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
        QCOMPARE(m_hub->rangeHeaders.size(), 1);
    }

    // Two ways a transfer goes bad: all the bytes arrive but do not match the announced checksum,
    // or 1000 bytes arrive where 400,000 were announced.
    void failuresSetLastErrorAndInstallNothing_data()
    {
        QTest::addColumn<LoopbackHub::File>("file");
        QTest::newRow("wrong checksum") << LoopbackHub::File{modelBytes(), {}, QByteArray(64, '0')};
        QTest::newRow("truncated") << LoopbackHub::File{modelBytes().left(1000), modelBytes().size(), {}};
    }

    void failuresSetLastErrorAndInstallNothing()
    {
        QFETCH(LoopbackHub::File, file);
        m_hub->addFile(repository, modelFile, file);
        bool completed = false;
        m_manager->startDownload(modelId, [&] { completed = true; });
        waitForEnd(modelId);
        QVERIFY(!completed);
        QVERIFY(m_manager->downloading().isEmpty());
        QVERIFY(m_manager->lastError());
        QVERIFY(m_manager->lastError()->startsWith(u"下載失敗："_s));
        // The prefix is five characters long, so a longer message proves that a reason follows it.
        QVERIFY(m_manager->lastError()->size() > 5);
        // The rescan makes sure that what the failed download left on disk is not taken for an
        // installed model.
        m_manager->refreshDownloaded();
        QVERIFY(m_manager->downloaded().isEmpty());

        // Starting again clears the message.
        QSignalSpy errorChanged(m_manager.get(), &WhisperModelManager::lastErrorChanged);
        m_manager->startDownload(modelId);
        // Checked before the event loop runs: the hub still serves the bad file, so this download
        // will fail as well and set the message again.
        QVERIFY(!m_manager->lastError());
        QCOMPARE(errorChanged.size(), 1);
        waitForEnd(modelId);
    }

    void unknownModelFails()
    {
        // No wait is needed: an id outside the catalog fails within the call, before anything is
        // listed as downloading.
        m_manager->startDownload(u"no-such-model"_s, [] { QFAIL("no completion"); });
        QVERIFY(m_manager->lastError() && m_manager->lastError()->startsWith(u"下載失敗："_s));
        QVERIFY(m_manager->downloading().isEmpty());
    }

    void cancelIsSilentAndLateProgressIsDropped()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        m_hub->setSlow(8 * 1024);
        bool completed = false;
        m_manager->startDownload(modelId, [&] { completed = true; });
        // Waits for real progress, so that the cancel meets a transfer under way. A missing entry
        // reads 0.0 and cannot satisfy this.
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->downloading().value(modelId) > 0.0, 10000);
        m_manager->cancelDownload(modelId);
        QVERIFY(m_manager->downloading().isEmpty());
        QVERIFY(!m_manager->isDownloading(modelId));
        // Gives progress reports already on their way time to arrive; they must not list the model
        // again.
        QTest::qWait(100);
        QVERIFY(m_manager->downloading().isEmpty());
        QVERIFY(!m_manager->lastError());
        QVERIFY(!completed);
        m_manager->refreshDownloaded();
        QVERIFY(m_manager->downloaded().isEmpty()); // the partial file does not count
    }

    void aManagerThatWentAwayCallsNoCompletion()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        m_hub->setSlow(32 * 1024);
        bool completed = false;
        m_manager->startDownload(modelId, [&] { completed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(m_manager->downloading().value(modelId) > 0.0, 10000);
        // Destroys the manager in mid-transfer. The completion refers to a local variable, so the
        // wait that follows would reveal a late call while that variable still exists.
        m_manager.reset();
        QTest::qWait(200);
        QVERIFY(!completed);
    }

    void deleteModel()
    {
        m_hub->addFile(repository, modelFile, {modelBytes()});
        m_manager->startDownload(modelId);
        waitForEnd(modelId);
        const QString file = m_manager->downloaded().value(modelId);
        QVERIFY(!file.isEmpty());

        QSignalSpy changed(m_manager.get(), &WhisperModelManager::downloadedChanged);
        // Deleting a model that is not installed changes nothing, so it must not signal a change.
        m_manager->deleteModel(u"not-installed"_s);
        QCOMPARE(changed.size(), 0);

        m_manager->deleteModel(modelId);
        QCOMPARE(changed.size(), 1);
        QVERIFY(m_manager->downloaded().isEmpty());
        QVERIFY(!QFileInfo::exists(file));
        // The blobs folder holds the data that snapshot entries link to. Removing the snapshot
        // entry alone would leave the model's full size on disk.
        const QDir blobs(m_models->path() + u"/huggingface/models--ggerganov--whisper.cpp/blobs"_s);
        QVERIFY(blobs.entryList(QDir::Files).isEmpty());
    }

    void rescanFindsOnlyCompleteFiles()
    {
        m_manager->refreshDownloaded();
        QVERIFY(m_manager->downloaded().isEmpty()); // no repository folder at all

        // A snapshot entry that is a dangling link, and a lone partial blob: neither is installed.
        const qelo::hub::HubCache cache(m_models->path() + u"/huggingface"_s);
        QVERIFY(QDir().mkpath(cache.snapshotFolder(repository, u"abc"_s)));
        QVERIFY(QDir().mkpath(cache.blobsFolder(repository)));
        QVERIFY(QDir().mkpath(QFileInfo(cache.refFile(repository, u"main"_s)).absolutePath()));
        QFile ref(cache.refFile(repository, u"main"_s));
        QVERIFY(ref.open(QIODevice::WriteOnly));
        // The ref's content names the snapshot folder, so main leads to snapshots/abc and the
        // rescan gets as far as the link made below.
        ref.write("abc");
        ref.close();
        QFile partial(cache.blobsFolder(repository) + u"/0000.incomplete"_s);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.close();
        // The target is relative to the link's own folder: from snapshots/abc, two levels up is
        // the repository's folder, where blobs/0000 does not exist, only 0000.incomplete.
        QVERIFY(QFile::link(u"../../blobs/0000"_s, cache.snapshotFolder(repository, u"abc"_s) + u'/' + modelFile));
        m_manager->refreshDownloaded();
        QVERIFY(m_manager->downloaded().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_WhisperModelManager)
#include "tst_WhisperModelManager.moc"
