/*
 * Drives LocalSpeechEngine through downloads, markers, loads, deletions and transcriptions against
 * a loopback hub, a temporary models folder and a scripted recognizer, so no real model runs.
 * Before each test init() makes all three anew and points HF_ENDPOINT at the hub; a test then
 * serves a repository's files, makes an engine and downloads or loads as it needs. The engine
 * holds a copy of FakeLoader whose shared pointers lead back to the test's own counters, gate and
 * recognizer, which is how a test holds a load or sees what was decoded. Work finishes
 * asynchronously, so tests wait with QTest::qWaitFor, which keeps events flowing.
 */
#include "speech/LocalSpeechEngine.h"

#include "hub/HubCache.h"
#include "LoopbackHub.h"
#include "LocalSpeechFakes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// The ids alone decide the kind of model: the first counts as Qwen3-ASR, the second as Parakeet
// with "ja" as its language.
const QString qwenRepo = u"mlx-community/Qwen3-ASR-0.6B-8bit"_s;
const QString parakeetRepo = u"mlx-community/parakeet-tdt_ctc-0.6b-ja"_s;

// Opens every folder as a scripted recognizer; can hold each load until released or stopped.
struct FakeLoader
{
    // The state is held by shared pointers because loader() copies the whole struct into its
    // lambda. The engine's copy and the test's m_loader then still reach the same recognizer,
    // gate, hold flag and counters.
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QStringList> folders = std::make_shared<QStringList>();
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    // A plain value, so the engine sees what it was when loader() was called. Set it before
    // makeEngine(); a later change does not reach that engine.
    std::optional<QString> failure;

    LocalSpeechEngine::Loader loader()
    {
        return [*this](ModelKind, const QString &folder,
                       std::stop_token stop) -> std::expected<std::shared_ptr<SpeechRecognizer>, QString> {
            // Counted before the hold, so a test that sees the count rise knows the load has
            // entered the loader and may be waiting there.
            ++*calls;
            {
                const std::lock_guard lock(*mutex);
                folders->append(folder);
            }
            // Waits in slices of 10 ms so that a stop or a cleared hold flag is noticed soon. One
            // release of the gate lets one held load through; while hold is false the gate is not
            // touched and no permit is used up.
            while (*hold && !gate->tryAcquire(1, 10)) {
                if (stop.stop_requested())
                    return std::unexpected(u"stopped"_s);
            }
            if (failure)
                return std::unexpected(*failure);
            // Each load hands out the same recognizer, so its record of calls runs on across the
            // models loaded in one test.
            return recognizer;
        };
    }
};

// Processes events while it waits, and turns a wait of more than 20 s into an engine failure
// instead of blocking the run.
TranscriptionResult waitFor(QFuture<TranscriptionResult> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000))
        return std::unexpected(TranscriptionFailure::engine(u"timed out"_s));
    // The future must hold a result here. A cancelled future also counts as finished but may hold
    // none, so the cancellation tests look at isCanceled() and do not pass such a future in.
    return future.result();
}

} // namespace

// QTest runs init() and cleanup() around each data row as well as each plain test, so rows share
// no hub, models folder or loader state.
class tst_LocalSpeechEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoopbackHub> m_hub;
    // Deletes its folder when destroyed. The engines are locals of the tests, so they are gone
    // before cleanup() gets here.
    std::unique_ptr<QTemporaryDir> m_models;
    FakeLoader m_loader;

    QString models() const { return m_models->path(); }
    // Asks the engine for both folder and name, so the tests follow its naming;
    // downloadWritesAMarkerHoldingTheId pins one name literally.
    QString markerPath(const QString &repository) const
    {
        return QDir(LocalSpeechEngine::markerFolder(models())).filePath(LocalSpeechEngine::markerName(repository));
    }
    std::unique_ptr<LocalSpeechEngine> makeEngine() { return std::make_unique<LocalSpeechEngine>(models(), m_loader.loader()); }

    static LoopbackHub::File file(QByteArray content)
    {
        LoopbackHub::File file;
        file.content = std::move(content);
        return file;
    }

    // Offers the files that a model of this kind needs. The contents are filler, as FakeLoader
    // opens none of them.
    void serve(const QString &repository)
    {
        if (modelKind(repository) == ModelKind::qwen3Asr) {
            m_hub->addFile(repository, u"model-Q8_0.gguf"_s, file(QByteArray(200'000, 'g')));
            m_hub->addFile(repository, u"mmproj-model-Q8_0.gguf"_s, file(QByteArray(50'000, 'p')));
            // A second quantisation that is there to be left out: a test checks that it never
            // reaches the cache.
            m_hub->addFile(repository, u"model-F16.gguf"_s, file(QByteArray(10, 'f')));
        } else {
            m_hub->addFile(repository, u"model.onnx"_s, file(QByteArray(200'000, 'o')));
            m_hub->addFile(repository, u"tokens.txt"_s, file("a 0\n"));
        }
    }

    // Needs the repository to be served first. The row disappears after a failure too, so the
    // error is checked once the wait ends. By default a failed QVERIFY in a helper marks the test
    // as failed but returns only from the helper.
    void download(LocalSpeechEngine &engine, const QString &repository)
    {
        engine.startDownload(repository);
        QVERIFY(QTest::qWaitFor([&] { return !engine.downloading().contains(repository); }, 20000));
        QVERIFY2(!engine.lastError(), qPrintable(engine.lastError().value_or(QString())));
    }

    // Works without an earlier download, since loading fetches missing files. The wait relies on
    // loadModel() setting the loading state before it returns; otherwise it would end at once on
    // the old state.
    void loadReady(LocalSpeechEngine &engine, const QString &repository)
    {
        engine.loadModel(repository);
        QVERIFY(QTest::qWaitFor([&] { return engine.loadState().kind != LoadState::Kind::loading; }, 20000));
        QCOMPARE(engine.loadState(), LoadState::ready(repository));
    }

private slots:
    void init()
    {
        m_hub = std::make_unique<LoopbackHub>();
        m_models = std::make_unique<QTemporaryDir>();
        // Assigning a new FakeLoader replaces the shared objects too, so a hold flag or call count
        // from the test before cannot leak in.
        m_loader = FakeLoader();
        // Set again for each test because each has its own hub, whose address can differ, and
        // before any engine is made.
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
    }

    void cleanup()
    {
        m_hub.reset();
        m_models.reset();
    }

    void modelKindAndLanguage_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<ModelKind>("kind");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::newRow("qwen") << qwenRepo << ModelKind::qwen3Asr << std::optional<QString>();
        QTest::newRow("qwen any case") << u"ggml-org/QWEN3-asr-1.7B-GGUF"_s << ModelKind::qwen3Asr
                                       << std::optional<QString>();
        QTest::newRow("parakeet ja") << parakeetRepo << ModelKind::parakeet << std::optional(u"ja"_s);
        QTest::newRow("parakeet -JA") << u"x/Parakeet-JA"_s << ModelKind::parakeet << std::optional(u"ja"_s);
        QTest::newRow("parakeet other") << u"x/parakeet-en"_s << ModelKind::parakeet << std::optional<QString>();
        // The ending "-ja" names a language only together with "parakeet".
        QTest::newRow("-ja without parakeet") << u"x/whisper-ja"_s << ModelKind::whisper << std::optional<QString>();
        // Qwen3-ASR wins when both names occur, and the id then gives no language despite its
        // "-ja".
        QTest::newRow("both names") << u"x/qwen3-asr-parakeet-ja"_s << ModelKind::qwen3Asr
                                    << std::optional<QString>();
    }
    void modelKindAndLanguage()
    {
        QFETCH(QString, repository);
        QFETCH(ModelKind, kind);
        QFETCH(std::optional<QString>, language);
        QCOMPARE(modelKind(repository), kind);
        QCOMPARE(modelLanguage(repository), language);
    }

    void downloadWritesAMarkerHoldingTheId()
    {
        serve(qwenRepo);
        auto engine = makeEngine();
        QVERIFY(QDir(LocalSpeechEngine::markerFolder(models())).exists());
        QSignalSpy downloading(engine.get(), &LocalSpeechEngine::downloadingChanged);
        int completions = 0;
        engine->startDownload(qwenRepo, [&] { ++completions; });
        // Read before events are processed, so the row must exist as soon as startDownload()
        // returns. The default of -1 tells a missing row from one at 0.
        QCOMPARE(engine->downloading().value(qwenRepo, -1), 0.0);
        QVERIFY(QTest::qWaitFor([&] { return engine->downloading().isEmpty(); }, 20000));
        QCOMPARE(completions, 1);
        QCOMPARE(engine->lastError(), std::nullopt);
        QCOMPARE(engine->downloadedRepos(), QSet<QString>{qwenRepo});
        QVERIFY(downloading.size() >= 3); // 0, some progress, gone

        QFile marker(markerPath(qwenRepo));
        QCOMPARE(QFileInfo(marker).fileName(), u"mlx-community--Qwen3-ASR-0.6B-8bit"_s);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        QCOMPARE(marker.readAll(), qwenRepo.toUtf8());
        marker.close();
        // Only the quantisation the engine runs was fetched.
        const qelo::hub::HubCache cache(LocalSpeechEngine::hubCacheFolder(models()));
        QVERIFY(cache.completeFile(qwenRepo, u"main"_s, u"mmproj-model-Q8_0.gguf"_s));
        QVERIFY(!cache.completeFile(qwenRepo, u"main"_s, u"model-F16.gguf"_s));

        // With the marker gone the repository no longer counts as downloaded, although its files
        // are still in the cache: the markers decide, not the cached files.
        QVERIFY(QFile::remove(markerPath(qwenRepo)));
        engine->refreshDownloaded();
        QVERIFY(engine->downloadedRepos().isEmpty());
    }

    void idsWithDoubleHyphensSurviveTheMarker()
    {
        // With the slash written as "--" the marker is named team--a--parakeet--b-ja, which could
        // be split in three places. Only the id stored inside the marker tells which one is right.
        const QString repository = u"team--a/parakeet--b-ja"_s;
        serve(repository);
        auto engine = makeEngine();
        download(*engine, repository);
        QCOMPARE(engine->downloadedRepos(), QSet<QString>{repository});

        // Markers written as empty files are read back by their name.
        QFile legacy(markerPath(u"owner/name"_s));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        legacy.close();
        engine->refreshDownloaded();
        QCOMPARE(engine->downloadedRepos(), (QSet<QString>{repository, u"owner/name"_s}));
    }

    void startingARunningDownloadAgainChangesNothing()
    {
        serve(parakeetRepo);
        // Slows the transfer so that it is still running when the second start comes.
        m_hub->setSlow(20'000);
        auto engine = makeEngine();
        int first = 0;
        int second = 0;
        engine->startDownload(parakeetRepo, [&] { ++first; });
        QVERIFY(QTest::qWaitFor([&] { return engine->downloading().value(parakeetRepo) > 0; }, 20000));
        const double progress = engine->downloading().value(parakeetRepo);
        engine->startDownload(parakeetRepo, [&] { ++second; });
        // A restart would put the row back to 0, so progress may only stay or grow.
        QVERIFY(engine->downloading().value(parakeetRepo) >= progress);
        QVERIFY(QTest::qWaitFor([&] { return engine->downloading().isEmpty(); }, 30000));
        QCOMPARE(first, 1);
        // The second callback is dropped, not queued behind the first.
        QCOMPARE(second, 0);
    }

    void cancellingRemovesTheRowAtOnceAndSilently()
    {
        serve(parakeetRepo);
        m_hub->setSlow(5'000);
        auto engine = makeEngine();
        engine->startDownload(parakeetRepo, [] { QFAIL("a cancelled download completed"); });
        QVERIFY(QTest::qWaitFor([&] { return engine->downloading().value(parakeetRepo) > 0; }, 20000));
        engine->cancelDownload(parakeetRepo);
        // Checked with no wait in between: the row goes inside cancelDownload() itself.
        QVERIFY(engine->downloading().isEmpty());
        // Gives late progress, completion or errors from the cancelled transfer time to arrive;
        // none may bring the row back or set an error.
        QTest::qWait(300);
        QVERIFY(engine->downloading().isEmpty());
        QCOMPARE(engine->lastError(), std::nullopt);
        QVERIFY(engine->downloadedRepos().isEmpty());
        QVERIFY(!QFile::exists(markerPath(parakeetRepo)));

        // A fresh start after the cancel works and resumes.
        m_hub->setSlow(0);
        download(*engine, parakeetRepo);
        QCOMPARE(engine->downloadedRepos(), QSet<QString>{parakeetRepo});
    }

    void failedDownloadsSetTheLastError_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::newRow("not on the hub") << u"nobody/parakeet-ja"_s;
        QTest::newRow("not an owner/name id") << u"../parakeet-ja"_s;
    }
    void failedDownloadsSetTheLastError()
    {
        QFETCH(QString, repository);
        auto engine = makeEngine();
        engine->startDownload(repository);
        QVERIFY(QTest::qWaitFor([&] { return engine->downloading().isEmpty(); }, 20000));
        QVERIFY(engine->lastError());
        QVERIFY2(engine->lastError()->startsWith(u"下載失敗："_s), qPrintable(*engine->lastError()));
        // The prefix is five characters long, so a longer text means that a cause follows it.
        QVERIFY(engine->lastError()->size() > 5);
        QVERIFY(engine->downloadedRepos().isEmpty());

        // The next download clears it.
        serve(qwenRepo);
        // The old error goes when the next download starts, not when it succeeds, so nothing waits
        // for this one to end.
        engine->startDownload(qwenRepo);
        QCOMPARE(engine->lastError(), std::nullopt);
    }

    void loadsADownloadedModelOnce()
    {
        serve(qwenRepo);
        auto engine = makeEngine();
        download(*engine, qwenRepo);
        QSignalSpy states(engine.get(), &LocalSpeechEngine::loadStateChanged);
        engine->loadModel(qwenRepo);
        QCOMPARE(engine->loadState(), LoadState::loading(qwenRepo));
        QVERIFY(!engine->isReady());
        QVERIFY(QTest::qWaitFor([&] { return engine->isReady(); }, 20000));
        QCOMPARE(engine->loadState(), LoadState::ready(qwenRepo));
        QCOMPARE(m_loader.calls->load(), 1);
        QVERIFY(QFile::exists(QDir(m_loader.folders->first()).filePath(u"mmproj-model-Q8_0.gguf"_s)));

        engine->loadModel(qwenRepo);
        QTest::qWait(50);
        QCOMPARE(m_loader.calls->load(), 1);
        // One change to loading and one to ready. Loading the ready model again added none and did
        // not call the loader.
        QCOMPARE(states.size(), 2);
    }

    // A load fetches what it lacks but shows no download row and leaves no marker, so only
    // explicit downloads appear in downloadedRepos().
    void loadingFetchesMissingFilesWithoutAMarker()
    {
        serve(parakeetRepo);
        auto engine = makeEngine();
        loadReady(*engine, parakeetRepo);
        QVERIFY(engine->downloading().isEmpty());
        QVERIFY(engine->downloadedRepos().isEmpty());
        QVERIFY(QFile::exists(QDir(m_loader.folders->first()).filePath(u"tokens.txt"_s)));
    }

    void loadFailuresShowInTheState_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<bool>("loaderFails");
        QTest::newRow("loader fails") << parakeetRepo << true;
        QTest::newRow("not on the hub") << u"nobody/parakeet-ja"_s << false;
        QTest::newRow("not an id") << u"parakeet"_s << false;
    }
    void loadFailuresShowInTheState()
    {
        QFETCH(QString, repository);
        QFETCH(bool, loaderFails);
        // Served in every row, so the first row can fail only in the loader; the other two ids are
        // not on the hub or are no owner/name id.
        serve(parakeetRepo);
        if (loaderFails)
            m_loader.failure = u"無法載入語音模型：壞了"_s;
        auto engine = makeEngine();
        engine->loadModel(repository);
        QVERIFY(QTest::qWaitFor([&] { return engine->loadState().kind != LoadState::Kind::loading; }, 20000));
        QCOMPARE(engine->loadState().kind, LoadState::Kind::failed);
        QVERIFY(!engine->loadState().text.isEmpty());
        if (loaderFails)
            QCOMPARE(engine->loadState().text, *m_loader.failure);
        // A failed load counts as having no model: the request fails with noModel rather than with
        // the load's own error.
        const auto result = waitFor(engine->transcribe(burstyAudio(3), {}));
        QCOMPARE(result.error().error, TranscriptionError::noModel);
    }

    void loadingAgainWhileLoadingRestarts()
    {
        serve(parakeetRepo);
        auto engine = makeEngine();
        download(*engine, parakeetRepo);
        *m_loader.hold = true;
        engine->loadModel(parakeetRepo);
        QVERIFY(QTest::qWaitFor([&] { return m_loader.calls->load() == 1; }, 20000));
        // Unlike a ready model, a loading one is started afresh. The first load is stopped and
        // comes back with an error, which must not replace the loading state of the second.
        engine->loadModel(parakeetRepo);
        QVERIFY(QTest::qWaitFor([&] { return m_loader.calls->load() == 2; }, 20000));
        QCOMPARE(engine->loadState(), LoadState::loading(parakeetRepo));
        *m_loader.hold = false;
        QVERIFY(QTest::qWaitFor([&] { return engine->isReady(); }, 20000));
        QCOMPARE(engine->loadState(), LoadState::ready(parakeetRepo));
    }

    void transcribingWhileAnotherModelLoadsFailsWithModelLoading()
    {
        serve(parakeetRepo);
        serve(qwenRepo);
        auto engine = makeEngine();
        loadReady(*engine, parakeetRepo);
        *m_loader.hold = true;
        // The hold keeps this load from finishing. The request must then be refused, not answered
        // by the Parakeet model that was ready before.
        engine->loadModel(qwenRepo);
        const auto result = waitFor(engine->transcribe(burstyAudio(3), {}));
        QCOMPARE(result.error().error, TranscriptionError::modelLoading);
        QCOMPARE(result.error().message, message(TranscriptionError::modelLoading));
        *m_loader.hold = false;
        QVERIFY(QTest::qWaitFor([&] { return engine->isReady(); }, 20000));
    }

    void deletingTheReadyModelUnloadsIt()
    {
        serve(parakeetRepo);
        serve(qwenRepo);
        auto engine = makeEngine();
        download(*engine, parakeetRepo);
        download(*engine, qwenRepo);
        loadReady(*engine, parakeetRepo);

        // Deleting a model other than the ready one removes its files and marker but leaves the
        // ready one loaded.
        engine->deleteModel(qwenRepo);
        QCOMPARE(engine->loadState(), LoadState::ready(parakeetRepo));
        QCOMPARE(engine->downloadedRepos(), QSet<QString>{parakeetRepo});
        const qelo::hub::HubCache cache(LocalSpeechEngine::hubCacheFolder(models()));
        QVERIFY(!QDir(cache.repositoryFolder(qwenRepo)).exists());

        engine->deleteModel(parakeetRepo);
        QCOMPARE(engine->loadState(), LoadState());
        QVERIFY(!engine->isReady());
        QVERIFY(engine->downloadedRepos().isEmpty());
        QVERIFY(!QDir(cache.repositoryFolder(parakeetRepo)).exists());
        QCOMPARE(waitFor(engine->transcribe(burstyAudio(3), {})).error().error, TranscriptionError::noModel);
    }

    void deletingALoadingModelStopsTheLoad()
    {
        serve(parakeetRepo);
        auto engine = makeEngine();
        download(*engine, parakeetRepo);
        *m_loader.hold = true;
        engine->loadModel(parakeetRepo);
        QVERIFY(QTest::qWaitFor([&] { return m_loader.calls->load() == 1; }, 20000));
        engine->deleteModel(parakeetRepo);
        QCOMPARE(engine->loadState(), LoadState());
        // Lets the load through if it is still waiting at the gate. A late success must not make
        // the deleted model ready again.
        m_loader.gate->release();
        QTest::qWait(200);
        QCOMPARE(engine->loadState(), LoadState());
        QVERIFY(engine->downloadedRepos().isEmpty());
    }

    // Such ids could lead to a folder that is not one repository's own, so deletion must refuse
    // them and leave the disk as it was.
    void deletingRefusesIdsThatAreNotOwnerAndName_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::newRow("dot dot name") << u"owner/.."_s;
        QTest::newRow("dot dot owner") << u"../name"_s;
        QTest::newRow("dot") << u"./name"_s;
        QTest::newRow("three parts") << u"a/b/c"_s;
        QTest::newRow("no owner") << u"name"_s;
        QTest::newRow("empty") << QString();
    }
    void deletingRefusesIdsThatAreNotOwnerAndName()
    {
        QFETCH(QString, repository);
        auto engine = makeEngine();
        const QString hubFolder =
            qelo::hub::HubCache(LocalSpeechEngine::hubCacheFolder(models())).repositoryFolder(repository);
        // Puts a folder exactly where the cache would look for this id, so that a deletion that
        // went ahead would be noticed.
        QVERIFY(QDir().mkpath(hubFolder + u"/keep"_s));
        QFile marker(markerPath(repository));
        // An odd id may give a path that cannot be opened as a file; the marker is then left out
        // of the check below.
        const bool markerMade = marker.open(QIODevice::WriteOnly);
        marker.close();
        engine->deleteModel(repository);
        QVERIFY(QDir(hubFolder + u"/keep"_s).exists());
        if (markerMade)
            QVERIFY(QFile::exists(markerPath(repository)));
    }

    void admission_data()
    {
        QTest::addColumn<QList<float>>("samples");
        QTest::addColumn<TranscriptionError>("error");
        // About 4640 samples of a clear tone, so only the length can be the reason for the
        // refusal.
        QTest::newRow("too short") << burstyAudio(0.29) << TranscriptionError::tooShort;
        // 32000 samples are 2 s, long enough, so only the low level can be the reason.
        QTest::newRow("silent") << QList<float>(32000, 0.001f) << TranscriptionError::silent;
    }
    void admission()
    {
        QFETCH(QList<float>, samples);
        QFETCH(TranscriptionError, error);
        serve(parakeetRepo);
        auto engine = makeEngine();
        // The same audio gets noModel before a load, which shows that the model is checked ahead
        // of the audio.
        QCOMPARE(waitFor(engine->transcribe(samples, {})).error().error, TranscriptionError::noModel);
        loadReady(*engine, parakeetRepo);
        QCOMPARE(waitFor(engine->transcribe(samples, {})).error().error, error);
        // Refused audio never reaches the recognizer.
        QCOMPARE(m_loader.recognizer->calls().size(), 0);
    }

    void transcribesWithTheRequestsOptions()
    {
        serve(qwenRepo);
        auto engine = makeEngine();
        loadReady(*engine, qwenRepo);
        TranscriptionOptions options;
        options.language = SpokenLanguage::cantonese;
        // More terms than the engine passes on: of these 100, the context sent to the model holds
        // 80, joined by commas.
        for (int i = 0; i < 100; ++i)
            options.vocabulary << u"詞%1"_s.arg(i);
        QList<double> fractions;
        const auto result = waitFor(engine->transcribe(burstyAudio(60), options, [&](const QString &text, double f) {
            QCOMPARE(text, u"text"_s);
            fractions.append(f);
        }));
        QVERIFY(result);
        QCOMPARE(result->text, u"text"_s);
        QCOMPARE(result->language, std::nullopt); // a fixed language takes no vote and the model named none
        const auto calls = m_loader.recognizer->calls();
        QCOMPARE(calls.size(), 1); // a 60 s dictation goes to Qwen3-ASR whole
        QCOMPARE(calls[0].samples, 60 * 16000);
        QCOMPARE(calls[0].parameters.language, u"Cantonese"_s);
        QCOMPARE(calls[0].parameters.context->split(u", "_s).size(), 80);
        // One call for the whole dictation means one progress report, already at the end.
        QCOMPARE(fractions, QList<double>{1.0});
    }

    void requestsDecodeOneAfterTheOtherEvenWhenCancelled()
    {
        serve(parakeetRepo);
        auto engine = makeEngine();
        loadReady(*engine, parakeetRepo);
        ScriptedRecognizer &recognizer = *m_loader.recognizer;
        recognizer.holdCalls = true;
        // Makes the recognizer ignore the stop, like one that cannot break off midway, so the
        // cancelled call stays inside until it is released.
        recognizer.stopEndsHold = false;

        QFuture<TranscriptionResult> first = engine->transcribe(burstyAudio(3), {});
        QVERIFY(QTest::qWaitFor([&] { return recognizer.running.load() == 1; }, 20000));
        QFuture<TranscriptionResult> second = engine->transcribe(burstyAudio(4), {});
        first.cancel();
        // Time enough for the second request to begin decoding if the cancel had wrongly let it
        // past the first.
        QTest::qWait(200);
        QCOMPARE(recognizer.calls().size(), 1);
        QVERIFY(!second.isFinished());

        // One permit frees the first call only; the second then enters and waits at its own hold
        // until the next release.
        recognizer.release();
        QVERIFY(QTest::qWaitFor([&] { return recognizer.calls().size() == 2; }, 20000));
        // 64000 samples identify the second request, as the first had 48000.
        QCOMPARE(recognizer.calls()[1].samples, 4 * 16000);
        QVERIFY(first.isCanceled());
        recognizer.release();
        QVERIFY(waitFor(second));
    }

    void cancellingStopsARunningDecoding()
    {
        serve(parakeetRepo);
        auto engine = makeEngine();
        loadReady(*engine, parakeetRepo);
        ScriptedRecognizer &recognizer = *m_loader.recognizer;
        recognizer.holdCalls = true;
        QFuture<TranscriptionResult> future = engine->transcribe(burstyAudio(3), {});
        QVERIFY(QTest::qWaitFor([&] { return recognizer.running.load() == 1; }, 20000));
        future.cancel();
        // Nothing releases the hold here, and stopEndsHold keeps its default of true, so the call
        // can finish only if the cancel reaches the recognizer's stop token.
        QVERIFY(QTest::qWaitFor([&] { return recognizer.finished.load() == 1; }, 20000));
        QVERIFY(future.isCanceled());
    }
};

// Supplies main() with an application object, which the event-driven waits need. The moc include
// after it is required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(tst_LocalSpeechEngine)
#include "tst_LocalSpeechEngine.moc"
