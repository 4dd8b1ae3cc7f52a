/*
 * Checks how the application's service container picks a speech model at start, hands out a ready
 * transcriber, reacts to a finished download, and what it keeps or saves on shutdown. Each test
 * prepares a Fixture (a temporary data home, settings, installed models) and then builds the
 * container, because the model choice and the clearing of old titles happen during construction.
 * Local models open through Loader, whose switches stay shared with the copy inside the container,
 * so a test can hold or fail a load after the build. Loads, downloads and jobs finish
 * asynchronously, so the tests wait with the event loop running.
 */
#include "services/AppServices.h"

#include "app/AppFolders.h"
#include "app/AppNotifications.h"
#include "app/AppSettings.h"
#include "dictation/Clock.h"
#include "dictation/Microphone.h"
#include "hub/HubCache.h"
#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionQueue.h"
#include "platform/Clipboard.h"
#include "platform/FakeKeyboardTap.h"
#include "platform/FakePermissionProbe.h"
#include "platform/InputSynthesizer.h"
#include "services/Permissions.h"
#include "speech/LocalSpeechEngine.h"
#include "speech/WhisperEngine.h"
#include "store/ModelContainer.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include "../audio/MediaFixtures.h"
#include "LocalSpeechFakes.h"
#include "LoopbackHub.h"
#include "RandomWhisperModel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QFutureWatcher>
#include <QLocale>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace qelo;
using namespace Qt::StringLiterals;
using services::AppServices;
using speech::LoadState;

namespace {

// The three repository names are catalog sources, which idOf turns into the ids the settings
// store. A LoadState carries the source itself, so states are compared with these strings
// directly.
const QString qwenLarge = u"ggml-org/Qwen3-ASR-1.7B-GGUF"_s;
const QString qwenSmall = u"ggml-org/Qwen3-ASR-0.6B-GGUF"_s;
const QString parakeet = u"csukuangfj/sherpa-onnx-nemo-parakeet-tdt_ctc-0.6b-ja-35000-int8"_s;
const QString whisperTurbo = u"large-v3-turbo-q5_0"_s;

// Opens every local model as a scripted recognizer; loads can be held until released, or made to fail.
struct Loader
{
    // Starts with no permits, so each release() lets one held load through. It is shared, like the
    // two flags, because loader() copies the struct and a plain member would leave the container's
    // copy out of the test's reach.
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    // Atomic because loads run beside the test: a held load keeps looping while the test goes on
    // and changes the flags.
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    // Looked at after the hold, so a load already waiting at the gate can still be made to fail
    // before it is released.
    std::shared_ptr<std::atomic<bool>> fail = std::make_shared<std::atomic<bool>>(false);
    // Every load opens this one when set, else a new scripted recognizer.
    std::shared_ptr<ScriptedRecognizer> recognizer;

    // The copy is taken here, which splits the members in two: hold, fail and gate can change at
    // any time, but a recognizer has to be set before the container is built, since a pointer
    // assigned later would not reach the copy.
    speech::LocalSpeechEngine::Loader loader() const
    {
        return [*this](speech::ModelKind, const QString &, std::stop_token stop)
                   -> std::expected<std::shared_ptr<speech::SpeechRecognizer>, QString> {
            // Asks for a permit 10 ms at a time instead of blocking, so a stop request is noticed
            // soon and a held load can end without a release. With hold off, the first condition
            // ends the loop before any permit is taken.
            while (*hold && !gate->tryAcquire(1, 10)) {
                if (stop.stop_requested())
                    return std::unexpected(u"stopped"_s);
            }
            if (*fail)
                return std::unexpected(u"broken model"_s);
            // Gives the test a handle on the very recognizer the engine uses, so it can hold its
            // calls and count them.
            if (recognizer)
                return recognizer;
            return std::make_shared<ScriptedRecognizer>();
        };
    }
};

// Dictation's desktop seams as fakes: these tests run without a display.
dictation::DictationDevices fakeDictationDevices()
{
    // Handed to the environment as a function, not as a finished set, so each container makes and
    // owns its own devices.
    dictation::DictationDevices devices;
    devices.keyboard = std::make_unique<platform::FakeKeyboardTap>();
    devices.microphone = std::make_unique<dictation::FakeMicrophone>();
    devices.input = std::make_unique<platform::FakeInputSynthesizer>();
    devices.clipboard = std::make_unique<platform::FakeClipboard>();
    devices.clock = std::make_unique<dictation::ManualClock>();
    return devices;
}

// A data home with settings, a store on disk and a models folder, and the container built over them.
class Fixture
{
public:
    Fixture()
        : folders(home.path())
        , defaults(home.filePath(u"settings.ini"_s), QSettings::IniFormat)
        , settings(defaults)
    {
    }

    // The one models path for the helpers below and for the environment in build(), so what they
    // install is where the container looks.
    QString models() const { return folders.modelsDirectory(); }

    // The snapshot folder of a repository downloaded at `commit`, its revision "main" pointing there.
    QString snapshot(const QString &repository, const QString &commit) const
    {
        const hub::HubCache cache(hub::HubCache::rootIn(models()));
        // QFile creates a file but not its folders, so the parent of the ref has to exist before
        // the open below.
        QDir().mkpath(QFileInfo(cache.refFile(repository, u"main"_s)).path());
        QFile ref(cache.refFile(repository, u"main"_s));
        if (ref.open(QIODevice::WriteOnly))
            ref.write(commit.toUtf8());
        QDir().mkpath(cache.snapshotFolder(repository, commit));
        return cache.snapshotFolder(repository, commit);
    }

    // A local model as a finished download leaves it: its snapshot and its completion marker.
    void installLocal(const QString &repository) const
    {
        // The snapshot stays empty of model files, which is enough because the scripted loader
        // ignores the path it is given. A failing QVERIFY in this helper marks the test as failed
        // but returns only from the helper.
        QVERIFY(QFileInfo(snapshot(repository, u"0123abcd"_s)).isDir());
        const QString markers = speech::LocalSpeechEngine::markerFolder(models());
        QVERIFY(QDir().mkpath(markers));
        QFile marker(QDir(markers).filePath(speech::LocalSpeechEngine::markerName(repository)));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write(repository.toUtf8());
    }

    // The Whisper model as a tiny random model of the real file format, where a download leaves it.
    void installWhisper() const
    {
        const QString folder = snapshot(u"ggerganov/whisper.cpp"_s, u"feed0001"_s);
        // A real file is needed here, unlike for the local models: build() leaves whisperFactory
        // empty and Loader serves only the local engines, so no scripted recognizer takes
        // Whisper's place.
        QVERIFY(writeRandomWhisperModel(folder + u"/ggml-large-v3-turbo-q5_0.bin"_s, WhisperDimensions{}));
    }

    // Opens the same store on disk that a container uses, or gives null when that fails. The tests
    // call it before a container exists or after it is gone, so what they read has really been
    // written to disk.
    std::unique_ptr<store::StoreContext> openStore() const
    {
        auto store = store::makeModelContainer(folders);
        return store ? std::move(*store) : nullptr;
    }

    QString jobsFile() const { return home.filePath(u"Queue.json"_s); }

    // Builds the container over the fixture's current state, so models and settings meant to
    // affect the start must be in place before the call. The container gets pointers to the
    // fixture's members, so the fixture must outlive it. Without a store on disk the jobs file
    // path is empty too.
    std::unique_ptr<AppServices> build(bool onDisk = true)
    {
        AppServices::Environment environment{.modelsDirectory = models(),
                                             .defaults = &defaults,
                                             .storeOnDisk = onDisk,
                                             .whisperFactory = {},
                                             .localSpeechLoader = loader.loader(),
                                             .dictationDevices = fakeDictationDevices,
                                             .recordingsDirectory = folders.recordingsDirectory(),
                                             .jobsFile = onDisk ? jobsFile() : QString(),
                                             .makeSystemTap = {},
                                             .permissions = &permissions};
        auto store = onDisk ? openStore() : std::move(*store::makeModelContainer(true));
        return std::make_unique<AppServices>(settings, std::move(store), std::move(environment));
    }

    // Members are initialised in declaration order: folders and defaults take their paths from
    // home, and settings is built over defaults. Destruction runs the other way, so the temporary
    // folder is removed last. Reordering these lines would break both.
    QTemporaryDir home;
    app::AppFolders folders;
    QSettings defaults;
    app::AppSettings settings;
    Loader loader;
    // Lent to the container by pointer, so a test can read back what the container reported about
    // the hotkey.
    services::Permissions permissions{std::make_unique<platform::FakePermissionProbe>()};
};

// Waits up to 20 seconds with the event loop running, then gives the answer. A timeout, a
// cancelled future or one without a result gives null, so the caller's comparison fails with a
// message; calling result() on an unfinished future would block the test instead.
speech::SpeechTranscriber *answerOf(QFuture<speech::SpeechTranscriber *> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000) || future.isCanceled()
        || future.resultCount() == 0)
        return nullptr;
    return future.result();
}

// The catalog id of the model stored under `source`.
QString idOf(const QString &source)
{
    for (const speech::SpeechModelInfo &model : speech::speechModelCatalog()) {
        if (model.source == source)
            return model.id;
    }
    // A source the catalog does not know comes back unchanged. That is how "gone-model" reaches
    // the settings as an id no model has.
    return source;
}

// Failure counts as settled too, so a broken load ends the wait at once and the comparison after
// it shows the failed state, instead of the test running into its timeout.
bool settled(const LoadState &state)
{
    return state.kind == LoadState::Kind::ready || state.kind == LoadState::Kind::failed;
}

} // namespace

class tst_AppServices : public QObject
{
    Q_OBJECT

private slots:
    void restoreChoosesADownloadedGeneralModel_data()
    {
        // The stored and chosen columns hold sources, not ids; the test converts them with idOf.
        // The last column says which of the two engines should hold the chosen model.
        QTest::addColumn<QStringList>("installedLocal");
        QTest::addColumn<bool>("whisperInstalled");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("localEngine");

        QTest::newRow("downloaded selection stays") << QStringList{qwenLarge} << true << whisperTurbo
                                                    << whisperTurbo << false;
        // Parakeet is both stored and downloaded, yet it loses: a specialist cannot be the general
        // selection, which leaves qwenSmall.
        QTest::newRow("specialist selection is replaced by the first general model")
            << QStringList{parakeet, qwenSmall} << false << parakeet << qwenSmall << true;
        QTest::newRow("unknown selection is replaced") << QStringList{} << true << u"gone-model"_s << whisperTurbo
                                                       << false;
        // The smaller model is listed first and the larger one is still expected, so the order of
        // installation has no say.
        QTest::newRow("selection not downloaded is replaced in catalog order")
            << QStringList{qwenSmall, qwenLarge} << false << whisperTurbo << qwenLarge << true;
        // Parakeet is on disk, but as a specialist it does not count as a replacement, so the
        // missing qwenLarge stays selected.
        QTest::newRow("nothing downloaded keeps the selection and loads nothing")
            << QStringList{parakeet} << false << qwenLarge << qwenLarge << false;
    }

    void restoreChoosesADownloadedGeneralModel()
    {
        QFETCH(QStringList, installedLocal);
        QFETCH(bool, whisperInstalled);
        QFETCH(QString, stored);
        QFETCH(QString, chosen);
        QFETCH(bool, localEngine);

        Fixture fixture;
        for (const QString &repository : installedLocal)
            fixture.installLocal(repository);
        if (whisperInstalled)
            fixture.installWhisper();
        fixture.settings.setWhisperModel(idOf(stored));

        const auto services = fixture.build();
        // Compared straight after the build with no wait: the selection is settled during
        // construction, while the load that follows takes its time.
        QCOMPARE(fixture.settings.whisperModel(), std::optional(idOf(chosen)));
        // False just for the row that has parakeet and no Whisper. The row with an unknown
        // selection has an empty list too, but its Whisper model makes this true.
        const bool anythingDownloaded = whisperInstalled || installedLocal != QStringList{parakeet};
        if (!anythingDownloaded) {
            QCOMPARE(services->speechState(), LoadState::unloaded());
            QCOMPARE(services->whisper().loadState(), LoadState::unloaded());
            QCOMPARE(services->localSpeech().loadState(), LoadState::unloaded());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(settled(services->speechState()), 20000);
        QCOMPARE(services->speechState(), LoadState::ready(chosen));
        // The casts bring both engines to their common base; without them the two branches would
        // have unrelated pointer types and the conditional would not compile.
        QCOMPARE(&services->transcriber(),
                 localEngine ? static_cast<speech::SpeechTranscriber *>(&services->localSpeech())
                             : static_cast<speech::SpeechTranscriber *>(&services->whisper()));
        // The other engine holds nothing, and the specialist engine is never touched here.
        QCOMPARE(localEngine ? services->whisper().loadState() : services->localSpeech().loadState(),
                 LoadState::unloaded());
        QCOMPARE(services->specialistSpeech().loadState(), LoadState::unloaded());
    }

    void readyTranscriberAnswersTheSpecialistOnlyForItsLanguage()
    {
        Fixture fixture;
        fixture.installLocal(parakeet);
        fixture.installWhisper();
        fixture.settings.setWhisperModel(whisperTurbo);
        const auto services = fixture.build();

        // Asked right after the build, so the future may have to wait for the Whisper load. The
        // line below shows that such a request leaves the installed specialist unloaded.
        QCOMPARE(answerOf(services->readyTranscriber(app::SpokenLanguage::autoDetect)), &services->whisper());
        QCOMPARE(services->specialistSpeech().loadState(), LoadState::unloaded());

        // This request is what loads the specialist, which was still unloaded a line earlier; the
        // answer comes once it is ready.
        QCOMPARE(answerOf(services->readyTranscriber(app::SpokenLanguage::japanese)),
                 &services->specialistSpeech());
        QCOMPARE(services->specialistSpeech().loadState(), LoadState::ready(parakeet));
        // Ready already: answered without another load.
        QCOMPARE(answerOf(services->readyTranscriber(app::SpokenLanguage::japanese)),
                 &services->specialistSpeech());
    }

    void aSpecialistThatFailsToLoadGivesTheSelectedEngine()
    {
        Fixture fixture;
        fixture.installLocal(parakeet);
        fixture.installLocal(qwenSmall);
        fixture.settings.setWhisperModel(idOf(qwenSmall));
        const auto services = fixture.build();
        // The selected model has to finish loading before the fail switch is set. Both engines
        // open models through the same loader, so an earlier switch could break the fallback as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(settled(services->speechState()), 20000);

        *fixture.loader.fail = true;
        // The failed load does not surface as a cancelled or empty future: the caller gets the
        // selected engine, and the failure shows only in the specialist's own state.
        QCOMPARE(answerOf(services->readyTranscriber(app::SpokenLanguage::japanese)), &services->localSpeech());
        QCOMPARE(services->specialistSpeech().loadState().kind, LoadState::Kind::failed);
    }

    void cancellingTheCallerEndsTheWaitAtOnce()
    {
        Fixture fixture;
        fixture.installLocal(parakeet);
        // No general model is installed, so the build starts no load and the hold set next
        // concerns the specialist alone.
        const auto services = fixture.build();

        *fixture.loader.hold = true;
        QFuture<speech::SpeechTranscriber *> answer = services->readyTranscriber(app::SpokenLanguage::japanese);
        // The load is under way as soon as the call returns, so the cancel below meets a wait that
        // is really pending.
        QCOMPARE(services->specialistSpeech().loadState(), LoadState::loading(parakeet));
        QVERIFY(!answer.isFinished());
        QFutureWatcher<speech::SpeechTranscriber *> watcher;
        // The spy is connected before setFuture(), as a signal for an already finished future
        // could otherwise be missed.
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(answer);

        answer.cancel();
        QVERIFY(finished.wait(5000));
        QVERIFY(answer.isCanceled());
        // The waiting object is gone: nothing polls any more, although the specialist still loads.
        QTRY_VERIFY(services->findChildren<QObject *>(u"specialistWait"_s).isEmpty());
        // Cancelling gives up the caller's wait, not the load, which stays useful to the next
        // caller.
        QCOMPARE(services->specialistSpeech().loadState(), LoadState::loading(parakeet));
        fixture.loader.gate->release();
    }

    void aFinishedDownloadIsSelectedOnlyWhenNothingUsableIs_data()
    {
        // "served" decides whether the hub has the files, and so whether the download succeeds.
        // "selectionDownloaded" decides whether the stored Whisper selection is usable already.
        QTest::addColumn<QString>("downloaded");
        QTest::addColumn<bool>("served");
        QTest::addColumn<bool>("selectionDownloaded");
        QTest::addColumn<QString>("selected");

        QTest::newRow("general model, selection missing") << qwenSmall << true << false << qwenSmall;
        QTest::newRow("general model, selection downloaded") << qwenSmall << true << true << whisperTurbo;
        // The selection is missing here as in the first row, but a specialist does not step in for
        // it.
        QTest::newRow("specialist") << parakeet << true << false << whisperTurbo;
        QTest::newRow("failed download") << qwenSmall << false << false << whisperTurbo;
    }

    void aFinishedDownloadIsSelectedOnlyWhenNothingUsableIs()
    {
        QFETCH(QString, downloaded);
        QFETCH(bool, served);
        QFETCH(bool, selectionDownloaded);
        QFETCH(QString, selected);

        LoopbackHub hub;
        if (served) {
            const auto model = speech::SpeechModelInfo::find(idOf(downloaded)).value();
            // Each file contains just its own name. Nothing parses it, since the scripted loader
            // opens the model without reading the folder.
            for (const QString &file : model.files)
                hub.addFile(downloaded, file, {file.toUtf8()});
        }
        // Set before the container is built. The variable stays in the process after the test, but
        // each row brings a hub of its own and overwrites it.
        qputenv("HF_ENDPOINT", hub.url().toString().toUtf8());

        Fixture fixture;
        if (selectionDownloaded)
            fixture.installWhisper();
        fixture.settings.setWhisperModel(whisperTurbo);
        const auto services = fixture.build();
        // Created after the build, so it counts only changes made by the download and not a choice
        // made at the start.
        QSignalSpy selections(&fixture.settings, &app::AppSettings::whisperModelChanged);

        const auto model = speech::SpeechModelInfo::find(idOf(downloaded)).value();
        services->downloadModel(model);
        // Progress exists from the moment the download is requested and disappears when it ends,
        // well or badly. That makes its absence the one condition the wait below can use for both
        // outcomes; isModelDownloaded then tells them apart.
        QVERIFY(services->downloadProgress(model).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(!services->downloadProgress(model), 20000);
        QCOMPARE(services->isModelDownloaded(model), served);
        QCOMPARE(fixture.settings.whisperModel(), std::optional(idOf(selected)));
        QCOMPARE(selections.size(), selected == whisperTurbo ? 0 : 1);
        // Only the text is compared, not the whole state, because the newly selected model may
        // still be loading.
        if (selected != whisperTurbo)
            QCOMPARE(services->speechState().text, downloaded);
    }

    void aWaitOutlivedByItsCallerEndsCancelledWithTheContainer()
    {
        Fixture fixture;
        fixture.installLocal(parakeet);
        auto services = fixture.build();
        *fixture.loader.hold = true;
        const QFuture<speech::SpeechTranscriber *> answer =
            services->readyTranscriber(app::SpokenLanguage::japanese);
        // Nobody cancels the future and no permit is released, so the held load can end only
        // through its stop token. The container has to finish the future itself on the way out;
        // otherwise a caller still holding it would wait forever.
        services.reset();
        QVERIFY(answer.isFinished());
        QVERIFY(answer.isCanceled());
    }

    void vocabularyGoesIntoTheOptionsOnlyWhenAskedFor_data()
    {
        QTest::addColumn<bool>("inPrompt");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("prompting on drops empty terms") << true << QStringList{u"QELO"_s};
        QTest::newRow("prompting off gives none") << false << QStringList{};
    }

    void vocabularyGoesIntoTheOptionsOnlyWhenAskedFor()
    {
        QFETCH(bool, inPrompt);
        QFETCH(QStringList, expected);
        Fixture fixture;
        fixture.settings.setSpokenLanguage(app::SpokenLanguage::japanese);
        fixture.settings.setVocabularyInPrompt(inPrompt);
        const auto services = fixture.build();
        // Empty terms stand on both sides of the real one, so the filter is tried at the start and
        // the end of the list. Nothing is saved here: the options see terms the store holds only
        // in memory.
        for (const QString &term : {QString(), u"QELO"_s, QString()})
            services->modelContainer().insert(new store::VocabularyTerm(term));

        // The argument comes back as wordTimestamps below; language and vocabulary come from the
        // settings and the store.
        const speech::TranscriptionOptions options = services->transcriptionOptions(true);
        QCOMPARE(options.language, app::SpokenLanguage::japanese);
        QCOMPARE(options.translate, false);
        QCOMPARE(options.wordTimestamps, true);
        QCOMPARE(options.vocabulary, expected);
    }

    void automaticDateTitlesAreClearedOnce()
    {
        Fixture fixture;
        const QDateTime created(QDate(2025, 3, 4), QTime(9, 30));
        // Only a title that matches this text exactly should be cleared, so it is built with the
        // default locale's short format and from the same moment that becomes the transcript's
        // creation time.
        const QString dateText = QLocale().toString(created, QLocale::ShortFormat);
        const QString otherDate = QLocale().toString(created.addDays(1), QLocale::ShortFormat);
        {
            auto store = fixture.openStore();
            QVERIFY(store);
            const auto add = [&](store::TranscriptKind kind, const QString &title) {
                auto *transcript = new store::Transcript(kind, title);
                transcript->setCreatedAt(created);
                store->insert(transcript);
            };
            // The first two titles are the prefix of their kind plus their own creation date, and
            // are cleared. The third names the day after its creation and the fourth is a file
            // under the memo prefix, so both stay: two empty titles and two kept ones.
            add(store::TranscriptKind::memo, u"錄音 "_s + dateText);
            add(store::TranscriptKind::meeting, u"會議 "_s + dateText);
            add(store::TranscriptKind::memo, u"錄音 "_s + otherDate);
            add(store::TranscriptKind::file, u"錄音 "_s + dateText);
            // The container opens a store of its own from disk, so unsaved transcripts would be
            // invisible to it.
            QVERIFY(store->save().has_value());
        }

        const auto titles = [](AppServices &services) {
            QStringList found;
            for (const store::Transcript *transcript : services.modelContainer().transcripts().value())
                found << transcript->title();
            // Sorted here and in the expected list, so the comparison does not depend on the order
            // in which the store returns transcripts.
            found.sort();
            return found;
        };
        QStringList expected{QString(), QString(), u"錄音 "_s + otherDate, u"錄音 "_s + dateText};
        expected.sort();
        {
            const auto services = fixture.build();
            QCOMPARE(titles(*services), expected);
            // The flag in the settings is what marks the clearing as done for later starts.
            QCOMPARE(fixture.defaults.value(u"clearedDateTitles"_s).toBool(), true);
        }

        // Never again: a title written now stays.
        {
            auto store = fixture.openStore();
            auto *transcript = new store::Transcript(store::TranscriptKind::memo, u"錄音 "_s + dateText);
            transcript->setCreatedAt(created);
            store->insert(transcript);
            QVERIFY(store->save().has_value());
        }
        const auto services = fixture.build();
        QVERIFY(titles(*services).contains(u"錄音 "_s + dateText));
    }

    void anInMemoryStoreIsNeverCleared()
    {
        Fixture fixture;
        const auto services = fixture.build(false);
        // The flag must stay unset as well: if a start without a disk store wrote it, the next
        // start with one would skip its clearing.
        QVERIFY(!fixture.defaults.contains(u"clearedDateTitles"_s));
    }

    void shutdownSavesWhatTheStoreStillHolds()
    {
        Fixture fixture;
        {
            const auto services = fixture.build();
            services->modelContainer().insert(new store::VocabularyTerm(u"unsaved"_s));
            // Makes sure there is something to save; without it the check after the shutdown could
            // pass with nothing done.
            QVERIFY(services->modelContainer().hasChanges());
            QVERIFY(services->shutdown().has_value());
            QVERIFY(!services->modelContainer().hasChanges());
        }
        // Read through a new store after the container is gone, so the term can only have come
        // from disk.
        const auto store = fixture.openStore();
        const auto terms = store->vocabularyTerms();
        QVERIFY(terms && terms->size() == 1);
        QCOMPARE(terms->first()->term(), u"unsaved"_s);
    }

    void theQueueAndTheRecordersAreBuiltAndStoppedBeforeTheEngines()
    {
        Fixture fixture;
        fixture.installLocal(qwenSmall);
        fixture.settings.setWhisperModel(idOf(qwenSmall));
        // Assigned before build(), which copies the pointer. With holdCalls set, a recognition
        // stays in progress, so the shutdown meets a job in mid-run.
        fixture.loader.recognizer = std::make_shared<ScriptedRecognizer>();
        fixture.loader.recognizer->holdCalls = true;
        auto services = fixture.build();
        QTRY_VERIFY_WITH_TIMEOUT(settled(services->speechState()), 20000);
        QCOMPARE(services->speechState(), LoadState::ready(qwenSmall));

        QCOMPARE(services->meeting().kind(), store::TranscriptKind::meeting);
        QVERIFY(services->meeting().includeSystemAudio());
        QCOMPARE(services->memo().kind(), store::TranscriptKind::memo);
        QVERIFY(!services->memo().includeSystemAudio());
        QCOMPARE(services->dictation().phase(), dictation::DictationController::Phase::idle());
        QVERIFY(services->jobs().jobs().isEmpty());

        // One job is being recognised, a second waits behind it.
        const QString talk = fixture.home.filePath(u"talk.wav"_s);
        QVERIFY(fixtures::writeWav(talk, 16000, 1, fixtures::sine(16000, 1, 440, 3, 0.2)));
        jobs::TranscriptionQueue &queue = services->jobs();
        queue.enqueue(QUrl::fromLocalFile(talk), store::TranscriptKind::file, std::nullopt, false, false);
        queue.enqueue(QUrl::fromLocalFile(talk), store::TranscriptKind::file, std::nullopt, false, false);
        // The shutdown may only come once the first job is inside the recognizer; earlier, both
        // jobs might still be waiting and the stop of a running one would go untested.
        QTRY_VERIFY_WITH_TIMEOUT(fixture.loader.recognizer->running == 1, 20000);
        services->modelContainer().insert(new store::VocabularyTerm(u"unsaved"_s));

        QStringList steps;
        // Notes the queue's length at the very moment the engine unloads. The single entry with 2
        // jobs expected below shows that the engine went down once and that stopping the queue did
        // not drop its jobs.
        connect(&services->localSpeech(), &speech::LocalSpeechEngine::loadStateChanged, this, [&] {
            if (services->localSpeech().loadState() == LoadState::unloaded())
                steps << u"engine unloaded with %1 jobs listed"_s.arg(queue.jobs().size());
        });
        // A copy from before the shutdown, to compare the waiting job with. The running job is
        // left out of that comparison, since its progress may have moved on.
        const QList<jobs::TranscriptionJob> listed = queue.jobs();
        QVERIFY(services->shutdown().has_value());
        QCOMPARE(steps, QStringList{u"engine unloaded with 2 jobs listed"_s});
        QVERIFY(!services->modelContainer().hasChanges());

        // The running recognition heard the stop, the waiting job never started, and both stay listed and
        // kept for the next start; nothing of either was stored.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.loader.recognizer->finished.load(), 1, 20000);
        // Leaves time for a wrongly started second job to reach the recognizer; without the pause
        // the count of 1 could be read too early.
        QTest::qWait(100);
        QCOMPARE(fixture.loader.recognizer->calls().size(), 1);
        QCOMPARE(queue.jobs().size(), 2);
        QCOMPARE(queue.jobs().at(1), listed.at(1));
        QFile kept(fixture.jobsFile());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(kept.readAll()).array().size(), 2);
        services.reset();
        QVERIFY(QDir(fixture.folders.recordingsDirectory()).isEmpty());
        const auto store = fixture.openStore();
        // No transcript came of the interrupted jobs, while the term inserted before the shutdown
        // was saved: 0 and 1.
        QCOMPARE(store->transcripts()->size(), 0);
        QCOMPARE(store->vocabularyTerms()->size(), 1);
    }

    void aHotkeyThatCannotBeInstalledShowsInThePermissionsUntilItIs()
    {
        Fixture fixture;
        const app::Hotkey combo = app::Hotkey::combo(2, app::ModifierFlag::control | app::ModifierFlag::option);
        fixture.settings.setHotkey(combo);
        platform::FakeKeyboardTap *tap = nullptr;
        // Filled in by hand because build() offers no access to the keyboard it creates, and this
        // test has to change the tap's behaviour later.
        AppServices::Environment environment{.modelsDirectory = fixture.models(),
                                             .defaults = &fixture.defaults,
                                             .storeOnDisk = false,
                                             .whisperFactory = {},
                                             .localSpeechLoader = fixture.loader.loader(),
                                             .dictationDevices =
                                                 [&tap] {
                                                     auto devices = fakeDictationDevices();
                                                     auto keyboard = std::make_unique<platform::FakeKeyboardTap>();
                                                     // The raw pointer is taken before ownership moves
                                                     // into the devices. It stays usable as long as the
                                                     // container keeps the keyboard, which here is to the
                                                     // end of the test.
                                                     tap = keyboard.get();
                                                     // 2 is the key of the combination set above, so
                                                     // installing exactly that hotkey is refused.
                                                     tap->refuseGrabsOf(2);
                                                     devices.keyboard = std::move(keyboard);
                                                     return devices;
                                                 },
                                             .recordingsDirectory = fixture.folders.recordingsDirectory(),
                                             .makeSystemTap = {},
                                             .permissions = &fixture.permissions};
        AppServices services(fixture.settings, std::move(*store::makeModelContainer(true)), std::move(environment));
        // Set only if the factory has already run, so this also checks that the container makes
        // its devices during construction.
        QVERIFY(tap);

        QVERIFY(!services.installDictationHotkey());
        QCOMPARE(fixture.permissions.accessibility(), services::Permissions::State::denied);
        QVERIFY(fixture.permissions.hotkeyProblem().has_value());
        // The message has to name the combination as the user reads it, not merely report that
        // some hotkey failed.
        QVERIFY2(fixture.permissions.hotkeyProblem()->contains(combo.displayText()),
                 qPrintable(*fixture.permissions.hotkeyProblem()));

        // Input synthesis became possible and the holder of the combination let go of it.
        tap->refuseGrabsOf(std::nullopt);
        // The installation is tried again inside this signal: the checks below follow without a
        // wait, and they expect the tap to be in place and the earlier problem to be gone.
        emit app::AppNotifications::shared().accessibilityGranted();
        QVERIFY(services.dictation().hotkeys().hasTap());
        QCOMPARE(services.dictation().hotkeys().hotkey(), combo);
        QCOMPARE(fixture.permissions.accessibility(), services::Permissions::State::granted);
        QCOMPARE(fixture.permissions.hotkeyProblem(), std::nullopt);
    }
};

// Runs the tests under a QCoreApplication: there is an event loop for timers, futures and
// downloads, but no GUI and so no display needed.
QTEST_GUILESS_MAIN(tst_AppServices)
#include "tst_AppServices.moc"
