/*
 * Runs the whole diarizer against real files: small networks made by a Python script, speech made
 * by espeak-ng and sox, and a local hub that serves the networks. initTestCase builds these once,
 * and init points HF_ENDPOINT at the hub before each test. From there the tests follow a diarizer
 * through download, loading, diarizing, failure, retry, cancelling and destruction, mostly in a
 * temporary folder of their own. Results arrive through futures, which resultOf waits for while
 * events keep being processed. To prove that something works from disk alone, a test switches to
 * an address where no hub answers.
 */
#include "hub/HubCache.h"
#include "speech/SpeakerDiarizer.h"

#include "LoopbackHub.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

using namespace qelo::speech;
using qelo::store::TranscriptSegment;
using qelo::store::TranscriptWord;
using State = SpeakerDiarizer::State;

namespace {

// Answers false when the program is not installed, crashes, returns an error code or needs more
// than two minutes. Its error output goes straight to that of the test, so the cause can be read
// there.
bool runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// An unreadable file looks the same as an empty one, so callers check for empty content or compare
// with content known not to be empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two clearly different synthetic voices taking turns, as 16 kHz mono float samples.
std::vector<float> twoVoices(const QString &folder)
{
    const QStringList lines = {
        "Good morning everyone, let us begin with the quarterly numbers and the budget.",
        "Thank you. The numbers look better than last year, mostly because of the new customers.",
        "That is good news. What about the costs of the new office and the extra staff?",
        "The costs were higher than planned, but we expect them to fall in the second half.",
    };
    QStringList parts;
    for (int i = 0; i < lines.size(); ++i) {
        const QString part = QDir(folder).filePath(QStringLiteral("part%1.wav").arg(i));
        // Even lines get a low, slow voice and odd lines a high, fast one, so the speaker changes
        // with every line.
        const QStringList voice = i % 2 == 0 ? QStringList{"-v", "en-us+m3", "-p", "25", "-s", "150"}
                                             : QStringList{"-v", "en-gb+f4", "-p", "85", "-s", "190"};
        // Any failure gives an empty result, which initTestCase reports as the tools not being
        // installed.
        if (!runProgram("espeak-ng", voice + QStringList{"-w", part, lines[i]}))
            return {};
        parts << part;
    }
    const QString raw = QDir(folder).filePath("speech.raw");
    // Given several inputs, sox joins them in order. The output has no header, so the file is
    // nothing but samples.
    if (!runProgram("sox", parts + QStringList{"-t", "raw", "-r", "16000", "-c", "1", "-e", "floating-point",
                                               "-b", "32", raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Copying the bytes avoids reading floats from a buffer that need not be aligned for them. The
    // division drops an incomplete sample at the end.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

// Segments of one second each with four words, covering `seconds`; every third has no words.
QList<TranscriptSegment> transcriptOf(int seconds)
{
    QList<TranscriptSegment> segments;
    for (int second = 0; second < seconds; ++second) {
        TranscriptSegment segment = TranscriptSegment::make(second, second + 1, "w w w w");
        // Seconds 2, 5, 8 and so on stay without words, so both ways of assigning speakers, by
        // word and by whole segment, are used in one transcript.
        if (second % 3 != 2) {
            QList<TranscriptWord> words;
            // The words start a quarter of a second apart and last 0.2 s, so in second 4 the last
            // one runs from 4.75 to 4.95 and none crosses into the next segment.
            for (int i = 0; i < 4; ++i)
                words.append({"w", second + i * 0.25, second + i * 0.25 + 0.2});
            segment.words = words;
        }
        segments.append(segment);
    }
    return segments;
}

// Waits with the event loop running, because blocking this thread would hold up whatever has to be
// delivered on it. After two minutes qFatal ends the whole program. It is meant for futures that
// get an answer: a cancelled one finishes without a result to return.
template<typename T>
T resultOf(const QFuture<T> &future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 120000))
        qFatal("the diarizer did not answer");
    return future.result();
}

// Reduces each recorded stateChanged signal to the kind of its state, as a plain int, so that a
// sequence of states can be compared in one go without regard to messages.
QList<QVariant> stateKinds(const QSignalSpy &spy)
{
    QList<QVariant> kinds;
    for (const QList<QVariant> &arguments : spy)
        kinds << int(arguments.first().value<State>().kind);
    return kinds;
}

} // namespace

class tst_SpeakerDiarizerEngine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // The networks' bytes are kept in memory for three uses: serving them from a hub, comparing
    // downloads with them, and swapping one for the other to damage a model.
    QByteArray m_segmentation;
    QByteArray m_embedding;
    // Both voices at 16000 samples a second, shared by the tests and not changed by them.
    std::vector<float> m_speech;
    std::unique_ptr<LoopbackHub> m_hub;

    // The marker earlier versions wrote once both networks had loaded.
    static QString legacyMarkerIn(const QString &folder)
    {
        return QDir(folder).filePath(SpeakerDiarizer::readyMarkerName);
    }
    // The completion marker of one network.
    static QString markerIn(const QString &folder, const SpeakerDiarizer::ModelFile &model)
    {
        return QDir(SpeakerDiarizer::markerFolder(folder))
            .filePath(qelo::hub::ModelDownloads::markerName(QString::fromLatin1(model.repository)));
    }
    static QByteArray readMarker(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Gives an empty path when the model is not found. Reading that yields no bytes, so a
    // comparison with the network's content fails as it should.
    static QString pathIn(const QString &folder, const SpeakerDiarizer::ModelFile &model)
    {
        return SpeakerDiarizer::modelPath(folder, model).value_or(QString());
    }

    // The variable holds for the whole process and stays set until the next call, also for
    // diarizers created later.
    static void useHub(const QUrl &url) { qputenv("HF_ENDPOINT", url.toString().toUtf8()); }

    // A models folder whose networks were downloaded by a first preparation.
    bool downloadInto(const QString &folder)
    {
        // The diarizer is gone when this returns. Only what it wrote to the folder remains, as
        // after an earlier run of the program.
        SpeakerDiarizer first(folder);
        return resultOf(first.prepare()).has_value();
    }

private slots:
    // If a check fails here, Qt Test skips all the tests, so they can rely on the networks, the
    // speech and the hub being there.
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        QVERIFY(runProgram("python3", {QStringLiteral(QELO_DIARIZATION_MODEL_SCRIPT), m_fixtures.path()}));
        m_segmentation = readFile(m_fixtures.filePath("segmentation.onnx"));
        m_embedding = readFile(m_fixtures.filePath("embedding.onnx"));
        QVERIFY(!m_segmentation.isEmpty() && !m_embedding.isEmpty());
        m_speech = twoVoices(m_fixtures.path());
        // Long enough for several overlapping windows.
        QVERIFY2(m_speech.size() > 16000 * 15, "espeak-ng and sox must be installed");

        m_hub = std::make_unique<LoopbackHub>();
        // The hub offers the generated networks under the repository and file names the diarizer
        // asks for, so its normal download path is used.
        m_hub->addFile(SpeakerDiarizer::segmentationModel.repository, SpeakerDiarizer::segmentationModel.file,
                       {m_segmentation});
        m_hub->addFile(SpeakerDiarizer::embeddingModel.repository, SpeakerDiarizer::embeddingModel.file,
                       {m_embedding});
    }

    // Runs before every test and every data row, and so undoes an unreachable address left by the
    // one before.
    void init() { useHub(m_hub->url()); }

    void prepareDownloadsLoadsAndLeavesAMarker()
    {
        QTemporaryDir folder;
        SpeakerDiarizer diarizer(folder.path());
        QCOMPARE(diarizer.state(), State{});
        // Set up before the first call, so that the change to preparing is recorded too.
        QSignalSpy states(&diarizer, &SpeakerDiarizer::stateChanged);

        // Every call starts before any finishes: they share one preparation and one engine, and each caller
        // hears the answer.
        const QFuture<SpeakerDiarizer::PrepareResult> first = diarizer.prepare();
        const QFuture<SpeakerDiarizer::DiarizeResult> firstDiarized = diarizer.diarize(transcriptOf(3), m_speech, 2);
        const QFuture<SpeakerDiarizer::DiarizeResult> secondDiarized = diarizer.diarize(transcriptOf(3), m_speech, {});
        const QFuture<SpeakerDiarizer::PrepareResult> second = diarizer.prepare();
        const auto firstEngine = resultOf(first);
        const auto secondEngine = resultOf(second);

        QVERIFY2(firstEngine, qPrintable(firstEngine ? QString() : firstEngine.error().message));
        // The same engine, not merely an equal success: the second call must not load the networks
        // again.
        QCOMPARE(secondEngine.value(), firstEngine.value());
        QVERIFY(resultOf(firstDiarized).has_value());
        QVERIFY(resultOf(secondDiarized).has_value());
        QCOMPARE(diarizer.kit(), firstEngine.value());
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));
        // Four calls, but only two changes of state.
        QCOMPARE(stateKinds(states), (QList<QVariant>{int(State::Kind::preparing), int(State::Kind::ready)}));
        QCOMPARE(readFile(pathIn(folder.path(), SpeakerDiarizer::segmentationModel)), m_segmentation);
        QCOMPARE(readFile(pathIn(folder.path(), SpeakerDiarizer::embeddingModel)), m_embedding);
        // Each network has a marker of its own, which holds the name of its repository.
        for (const auto &model : {SpeakerDiarizer::segmentationModel, SpeakerDiarizer::embeddingModel})
            QCOMPARE(readMarker(markerIn(folder.path(), model)), QByteArray(model.repository));
        QVERIFY(!QFileInfo::exists(legacyMarkerIn(folder.path())));

        // Once loaded, preparing again answers the same engine without touching the state.
        QCOMPARE(resultOf(diarizer.prepare()).value(), firstEngine.value());
        // Still the two changes from above.
        QCOMPARE(states.size(), 2);

        // A later launch finds the marker: ready, but nothing loaded yet. Its preparation loads the models
        // already there without asking the hub, which is out of reach now.
        useHub(QUrl("http://127.0.0.1:1"));
        SpeakerDiarizer relaunched(folder.path());
        QCOMPARE(relaunched.state(), (State{State::Kind::ready, {}}));
        // The ready state comes from the markers alone; an engine exists only after a preparation.
        QVERIFY(!relaunched.kit());
        QVERIFY(resultOf(relaunched.prepare()).has_value());
    }

    void networksDownloadedIntoTheEarlierLayoutKeepBeingFound()
    {
        // Earlier versions kept the networks straight in the models folder instead of its hub cache.
        QTemporaryDir folder;
        QVERIFY(downloadInto(folder.path()));
        const qelo::hub::HubCache cache(qelo::hub::HubCache::rootIn(folder.path()));
        for (const auto &model : {SpeakerDiarizer::segmentationModel, SpeakerDiarizer::embeddingModel}) {
            const QString repository = QString::fromLatin1(model.repository);
            // Moves each repository folder as a whole from the cache to the models folder, which
            // leaves the cache without it.
            QVERIFY(QDir().rename(cache.repositoryFolder(repository),
                                  QDir(folder.path()).filePath(qelo::hub::HubCache::repositoryFolderName(repository))));
        }

        useHub(QUrl("http://127.0.0.1:1"));
        SpeakerDiarizer diarizer(folder.path());
        // With the hub out of reach, success means that the networks were found in their old
        // place.
        QVERIFY(resultOf(diarizer.prepare()).has_value());
        QCOMPARE(readFile(pathIn(folder.path(), SpeakerDiarizer::segmentationModel)), m_segmentation);
        QCOMPARE(readFile(pathIn(folder.path(), SpeakerDiarizer::embeddingModel)), m_embedding);
    }

    void theEarlierReadyMarkerStillCounts()
    {
        QTemporaryDir folder;
        QVERIFY(downloadInto(folder.path()));
        QVERIFY(QDir(SpeakerDiarizer::markerFolder(folder.path())).removeRecursively());
        // The model files are still there, but without a marker they do not count as ready.
        QCOMPARE(SpeakerDiarizer(folder.path()).state(), State{});

        QFile legacy(legacyMarkerIn(folder.path()));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        // The file stays empty: that it exists is enough.
        legacy.close();
        useHub(QUrl("http://127.0.0.1:1"));
        SpeakerDiarizer relaunched(folder.path());
        // The constructor alone must accept the old marker and replace it. The checks that follow
        // come before any call to prepare.
        QCOMPARE(relaunched.state(), (State{State::Kind::ready, {}}));
        // Replaced by the markers of both networks.
        QVERIFY(!QFileInfo::exists(legacyMarkerIn(folder.path())));
        for (const auto &model : {SpeakerDiarizer::segmentationModel, SpeakerDiarizer::embeddingModel})
            QCOMPARE(readMarker(markerIn(folder.path(), model)), QByteArray(model.repository));
        QVERIFY(resultOf(relaunched.prepare()).has_value());
    }

    void destroyingTheDiarizerCancelsWhatWaitsForIt()
    {
        QTemporaryDir folder;
        auto diarizer = std::make_unique<SpeakerDiarizer>(folder.path());
        const QFuture<SpeakerDiarizer::PrepareResult> prepared = diarizer->prepare();
        const QFuture<SpeakerDiarizer::DiarizeResult> diarized = diarizer->diarize(transcriptOf(3), m_speech, {});
        // Destroyed without returning to the event loop, so both calls are still waiting.
        diarizer.reset();
        // resultOf cannot be used here, since a cancelled future has no result. Both futures must
        // finish all the same, or their callers would wait for ever.
        QVERIFY(QTest::qWaitFor([&] { return prepared.isFinished() && diarized.isFinished(); }));
        QVERIFY(prepared.isCanceled());
        QVERIFY(diarized.isCanceled());
    }

    void downloadFailuresFailClearly_data()
    {
        QTest::addColumn<bool>("hubReachable");
        QTest::addColumn<QString>("messagePattern");
        QTest::newRow("hub out of reach") << false << "^無法下載說話者辨識模型：無法連線至模型伺服器：.+";
        // The connection works and the repository exists, but it lacks the file, which calls for a
        // different message from an unreachable hub.
        QTest::newRow("file not in the repository")
            << true << QString("^無法下載說話者辨識模型：模型儲存庫中找不到檔案：")
                           + QRegularExpression::escape(SpeakerDiarizer::embeddingModel.file) + "$";
    }

    void downloadFailuresFailClearly()
    {
        QFETCH(bool, hubReachable);
        QFETCH(QString, messagePattern);
        // A hub whose embedding repository holds some other file.
        LoopbackHub partial;
        // The segmentation network can be downloaded, so the failure comes from the embedding
        // network only.
        partial.addFile(SpeakerDiarizer::segmentationModel.repository, SpeakerDiarizer::segmentationModel.file,
                        {m_segmentation});
        partial.addFile(SpeakerDiarizer::embeddingModel.repository, "another-model.onnx", {m_embedding});
        useHub(hubReachable ? partial.url() : QUrl("http://127.0.0.1:1"));
        QTemporaryDir folder;
        SpeakerDiarizer diarizer(folder.path());
        QSignalSpy states(&diarizer, &SpeakerDiarizer::stateChanged);

        const SpeakerDiarizer::PrepareResult result = resultOf(diarizer.prepare());

        QVERIFY(!result);
        QCOMPARE(result.error().kind, DiarizationError::Kind::downloadFailed);
        QVERIFY2(result.error().message.contains(QRegularExpression(messagePattern)),
                 qPrintable(result.error().message));
        // The state carries the same message as the result, so a view that only follows the state
        // shows the same cause.
        QCOMPARE(diarizer.state(), State::failed(result.error().message));
        QCOMPARE(stateKinds(states), (QList<QVariant>{int(State::Kind::preparing), int(State::Kind::failed)}));
        QVERIFY(!diarizer.kit());
        // Only the network that failed is checked, as the other may well have been completed.
        QVERIFY(!QFile::exists(markerIn(folder.path(), SpeakerDiarizer::embeddingModel)));
        // A failure belongs to the object that met it. A new diarizer on the same folder starts
        // without a state rather than with the failed one.
        QCOMPARE(SpeakerDiarizer(folder.path()).state(), State{});

        // With the hub back, the next preparation starts over and succeeds.
        useHub(m_hub->url());
        // Uses the same diarizer, so a failed preparation must not be kept as its final answer.
        QVERIFY(resultOf(diarizer.prepare()).has_value());
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));
    }

    void damagedModelFilesFailClearly_data()
    {
        QTest::addColumn<bool>("damageEmbedding");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("messagePattern");

        const QString segmentation = "^無法載入說話者辨識模型「model\\.onnx」：";
        const QString embedding = "^無法載入說話者辨識模型「"
                                  + QRegularExpression::escape(SpeakerDiarizer::embeddingModel.file) + "」：";
        QTest::newRow("segmentation not an ONNX file") << false << "garbage" << segmentation + ".+";
        QTest::newRow("segmentation cut short") << false << "truncated" << segmentation + ".+";
        // The file is valid ONNX but the wrong network, so the check on its shape has to catch it.
        // The fixed message replaces the loader's own text, which the other rows accept as ".+".
        QTest::newRow("segmentation is the other network") << false << "swapped"
                                                           << segmentation + "這不是說話者分段模型$";
        QTest::newRow("embedding not an ONNX file") << true << "garbage" << embedding + ".+";
        QTest::newRow("embedding is the other network") << true << "swapped" << embedding + "這不是說話者特徵模型$";
    }

    void damagedModelFilesFailClearly()
    {
        QFETCH(bool, damageEmbedding);
        QFETCH(QString, damage);
        QFETCH(QString, messagePattern);
        QTemporaryDir folder;
        QVERIFY(downloadInto(folder.path()));
        const SpeakerDiarizer::ModelFile model =
            damageEmbedding ? SpeakerDiarizer::embeddingModel : SpeakerDiarizer::segmentationModel;
        QFile file(pathIn(folder.path(), model));
        if (damage == "truncated") {
            // Keeps the beginning of a real network, which tests more than plain garbage does.
            QVERIFY(file.resize(file.size() / 2));
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Garbage is plain text. The swapped case writes the other network: the segmentation
            // bytes into the embedding file, or the reverse.
            file.write(damage == "garbage" ? QByteArray("this is not a network")
                                           : damageEmbedding ? m_segmentation : m_embedding);
            file.close();
        }

        SpeakerDiarizer diarizer(folder.path());
        const SpeakerDiarizer::PrepareResult result = resultOf(diarizer.prepare());

        QVERIFY(!result);
        // The markers of the first download still stand, so the file is used as it is and the
        // fault shows on loading, not as a failed download.
        QCOMPARE(result.error().kind, DiarizationError::Kind::modelUnusable);
        QVERIFY2(result.error().message.contains(QRegularExpression(messagePattern)),
                 qPrintable(result.error().message));
        QCOMPARE(diarizer.state(), State::failed(result.error().message));
        QVERIFY(!diarizer.kit());

        // Diarizing tries the preparation again and passes its failure on.
        const SpeakerDiarizer::DiarizeResult diarized =
            resultOf(diarizer.diarize(transcriptOf(2), m_speech, std::nullopt));
        // Equal errors mean that the caller of diarize learns the real cause, not just that no
        // engine was there.
        QCOMPARE(diarized.error(), result.error());

        // Once the damaged file is gone, the next preparation fetches it again and leaves the failed state.
        qelo::hub::HubCache(qelo::hub::HubCache::rootIn(folder.path())).removeFile(model.repository, SpeakerDiarizer::modelRevision, model.file);
        // A new spy, so that only the changes of this last preparation are compared.
        QSignalSpy states(&diarizer, &SpeakerDiarizer::stateChanged);
        QVERIFY(resultOf(diarizer.prepare()).has_value());
        QCOMPARE(stateKinds(states), (QList<QVariant>{int(State::Kind::preparing), int(State::Kind::ready)}));
    }

    void diarizesTwoVoices_data()
    {
        QTest::addColumn<std::optional<int>>("speakerCount");
        QTest::newRow("the engine decides") << std::optional<int>();
        QTest::newRow("one speaker asked") << std::optional(1);
        QTest::newRow("two speakers asked") << std::optional(2);
    }

    void diarizesTwoVoices()
    {
        QFETCH(std::optional<int>, speakerCount);
        QTemporaryDir folder;
        // No call to prepare: diarize has to download and load the networks by itself.
        SpeakerDiarizer diarizer(folder.path());
        const int seconds = int(m_speech.size() / 16000);
        const QList<TranscriptSegment> transcript = transcriptOf(seconds);
        // The lock is there because progress may be reported from another thread.
        std::mutex progressMutex;
        QList<double> progress;

        const SpeakerDiarizer::DiarizeResult result =
            resultOf(diarizer.diarize(transcript, m_speech, speakerCount, [&](double fraction) {
                const std::lock_guard lock(progressMutex);
                progress << fraction;
            }));

        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QSet<QString> labels;
        QList<TranscriptWord> words;
        for (const TranscriptSegment &segment : *result) {
            QVERIFY(segment.speaker);
            // Numbers start at 1 and have no leading zeros, so neither "S0" nor "S01" would pass.
            QVERIFY2(QRegularExpression("^S[1-9][0-9]*$").match(*segment.speaker).hasMatch(),
                     qPrintable(*segment.speaker));
            labels << *segment.speaker;
            if (segment.words)
                words += *segment.words;
        }
        // Whoever speaks first is S1, so that label must occur however many speakers are found.
        QVERIFY(labels.contains("S1"));
        // The count asked for is an upper limit here: fewer labels may reach the transcript, for
        // instance when a speaker's runs are too short to stand alone.
        if (speakerCount)
            QVERIFY(labels.size() <= *speakerCount);
        // Every word comes back once, in order, whatever the segments were split into.
        QList<TranscriptWord> inputWords;
        for (const TranscriptSegment &segment : transcript)
            if (segment.words)
                inputWords += *segment.words;
        QCOMPARE(words, inputWords);

        QVERIFY(!progress.isEmpty());
        // Equal values in a row are allowed, a step back is not.
        QVERIFY(std::ranges::is_sorted(progress));
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));
    }

    void engineFindsSingleSpeakerTurns()
    {
        // Uses the engine directly with the generated files, without hub, markers or state.
        auto engine = DiarizationEngine::create({m_fixtures.filePath("segmentation.onnx"),
                                                 m_fixtures.filePath("embedding.onnx"), std::nullopt});
        QVERIFY(engine);
        const auto segments = (*engine)->diarize(m_speech, {.numberOfSpeakers = 2});
        QVERIFY(segments);
        QVERIFY(!segments->empty());
        float previousEnd = 0;
        for (const DiarizedSegment &segment : *segments) {
            QCOMPARE(segment.speakers.size(), size_t(1));
            QVERIFY(segment.speakers.front() == 0 || segment.speakers.front() == 1);
            // Turns come in order of time and do not overlap, so at any moment there is at most
            // one speaker.
            QVERIFY(segment.start >= previousEnd);
            // Turns of 0.3 s or less are dropped before the result is returned.
            QVERIFY(segment.end - segment.start > 0.3f);
            previousEnd = segment.end;
        }
        // Allows 0.1 s, because the time of the last frame need not match the end of the audio
        // exactly.
        QVERIFY(previousEnd <= m_speech.size() / 16000.0f + 0.1f);

        // Silence and audio too short for one frame give no turns, so segments stay as they are.
        for (const size_t length : {size_t(0), size_t(500), size_t(16000 * 12)}) {
            // Twelve seconds is longer than one analysis window of 160000 samples, so silence is
            // tested across several windows as well.
            const auto quiet = (*engine)->diarize(std::vector<float>(length, 0.0f), {});
            QVERIFY(quiet);
            QVERIFY(quiet->empty());
        }
    }

    void cancellingStopsTheEngine()
    {
        QTemporaryDir folder;
        SpeakerDiarizer diarizer(folder.path());
        // Loads the engine first, so that the cancelling below hits the analysis and not the
        // download.
        QVERIFY(resultOf(diarizer.prepare()));
        // Ten minutes of speech; the stop is requested from the first progress report.
        std::vector<float> longSpeech;
        // Repeating the speech leaves plenty of work after the first report; with a short input
        // the engine could finish before the stop took effect.
        for (int i = 0; i < 20; ++i)
            longSpeech.insert(longSpeech.end(), m_speech.begin(), m_speech.end());
        std::stop_source stop;
        std::atomic<double> lastProgress = 0;
        const auto result = resultOf(diarizer.diarize(
            transcriptOf(3), longSpeech, std::nullopt,
            [&](double fraction) {
                // Keeps the latest value, which shows how far the engine got after the stop was
                // requested.
                lastProgress = fraction;
                stop.request_stop();
            },
            stop.get_token()));

        QVERIFY(!result);
        // A stop is reported as an error of its own kind, so callers can tell it from a real
        // failure.
        QCOMPARE(result.error().kind, DiarizationError::Kind::cancelled);
        QVERIFY(lastProgress < 0.5);
        // Cancelling concerns one call only: the engine stays loaded and the diarizer ready.
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));

        // A stop requested before the work starts ends it without running the networks.
        std::stop_source early;
        early.request_stop();
        // The progress function is empty here, which the call has to accept.
        const auto before = resultOf(diarizer.diarize(transcriptOf(3), m_speech, 2, {}, early.get_token()));
        QCOMPARE(before.error().kind, DiarizationError::Kind::cancelled);
    }
};

// No GUI, but an application object all the same: the event loop, the network access and the child
// processes depend on it.
QTEST_GUILESS_MAIN(tst_SpeakerDiarizerEngine)
#include "tst_SpeakerDiarizerEngine.moc"
