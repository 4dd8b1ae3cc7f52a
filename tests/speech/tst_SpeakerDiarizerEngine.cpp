#include "speech/SpeakerDiarizer.h"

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

bool runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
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
        const QStringList voice = i % 2 == 0 ? QStringList{"-v", "en-us+m3", "-p", "25", "-s", "150"}
                                             : QStringList{"-v", "en-gb+f4", "-p", "85", "-s", "190"};
        if (!runProgram("espeak-ng", voice + QStringList{"-w", part, lines[i]}))
            return {};
        parts << part;
    }
    const QString raw = QDir(folder).filePath("speech.raw");
    if (!runProgram("sox", parts + QStringList{"-t", "raw", "-r", "16000", "-c", "1", "-e", "floating-point",
                                               "-b", "32", raw}))
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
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
        if (second % 3 != 2) {
            QList<TranscriptWord> words;
            for (int i = 0; i < 4; ++i)
                words.append({"w", second + i * 0.25, second + i * 0.25 + 0.2});
            segment.words = words;
        }
        segments.append(segment);
    }
    return segments;
}

template<typename T>
T resultOf(const QFuture<T> &future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 120000))
        qFatal("the diarizer did not answer");
    return future.result();
}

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
    QString m_segmentation;
    QString m_embedding;
    std::vector<float> m_speech;

    // A fresh models folder holding the tiny networks under the names the diarizer looks for.
    QString modelsFolder(QTemporaryDir &folder, bool withModels = true)
    {
        if (withModels) {
            for (const auto &[model, source] : {std::pair{SpeakerDiarizer::segmentationModel, m_segmentation},
                                                std::pair{SpeakerDiarizer::embeddingModel, m_embedding}}) {
                const QString target = SpeakerDiarizer::modelPath(folder.path(), model);
                QDir().mkpath(QFileInfo(target).path());
                QFile::copy(source, target);
            }
        }
        return folder.path();
    }

    static QString markerIn(const QString &folder) { return QDir(folder).filePath(SpeakerDiarizer::readyMarkerName); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixtures.isValid());
        QVERIFY(runProgram("python3", {QStringLiteral(QELO_DIARIZATION_MODEL_SCRIPT), m_fixtures.path()}));
        m_segmentation = m_fixtures.filePath("segmentation.onnx");
        m_embedding = m_fixtures.filePath("embedding.onnx");
        m_speech = twoVoices(m_fixtures.path());
        // Long enough for several overlapping windows.
        QVERIFY2(m_speech.size() > 16000 * 15, "espeak-ng and sox must be installed");
    }

    void prepareLoadsTheModelsAndLeavesAMarker()
    {
        QTemporaryDir folder;
        SpeakerDiarizer diarizer(modelsFolder(folder));
        QCOMPARE(diarizer.state(), State{});
        QSignalSpy states(&diarizer, &SpeakerDiarizer::stateChanged);

        // Every call starts before any finishes: they share one preparation and one engine, and each caller
        // hears the answer.
        const QFuture<SpeakerDiarizer::PrepareResult> first = diarizer.prepare();
        const QFuture<SpeakerDiarizer::DiarizeResult> firstDiarized = diarizer.diarize(transcriptOf(3), m_speech, 2);
        const QFuture<SpeakerDiarizer::DiarizeResult> secondDiarized = diarizer.diarize(transcriptOf(3), m_speech, {});
        const QFuture<SpeakerDiarizer::PrepareResult> second = diarizer.prepare();
        const auto firstEngine = resultOf(first);
        const auto secondEngine = resultOf(second);

        QVERIFY(firstEngine.has_value());
        QCOMPARE(secondEngine.value(), firstEngine.value());
        QVERIFY(resultOf(firstDiarized).has_value());
        QVERIFY(resultOf(secondDiarized).has_value());
        QCOMPARE(diarizer.kit(), firstEngine.value());
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));
        QCOMPARE(stateKinds(states), (QList<QVariant>{int(State::Kind::preparing), int(State::Kind::ready)}));
        QVERIFY(QFileInfo(markerIn(folder.path())).isFile());
        QCOMPARE(QFileInfo(markerIn(folder.path())).size(), 0);

        // Once loaded, preparing again answers the same engine without touching the state.
        QCOMPARE(resultOf(diarizer.prepare()).value(), firstEngine.value());
        QCOMPARE(states.size(), 2);

        // A later launch finds the marker: ready, but nothing loaded yet.
        SpeakerDiarizer relaunched(folder.path());
        QCOMPARE(relaunched.state(), (State{State::Kind::ready, {}}));
        QVERIFY(!relaunched.kit());
    }

    void destroyingTheDiarizerCancelsWhatWaitsForIt()
    {
        QTemporaryDir folder;
        auto diarizer = std::make_unique<SpeakerDiarizer>(modelsFolder(folder));
        const QFuture<SpeakerDiarizer::PrepareResult> prepared = diarizer->prepare();
        const QFuture<SpeakerDiarizer::DiarizeResult> diarized = diarizer->diarize(transcriptOf(3), m_speech, {});
        diarizer.reset();
        QVERIFY(QTest::qWaitFor([&] { return prepared.isFinished() && diarized.isFinished(); }));
        QVERIFY(prepared.isCanceled());
        QVERIFY(diarized.isCanceled());
    }

    void unusableModelsFailClearly_data()
    {
        QTest::addColumn<QString>("segmentationContents");
        QTest::addColumn<bool>("embeddingPresent");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("messagePattern");

        const QString segmentationName = SpeakerDiarizer::segmentationModel.file;
        const QString embeddingName = SpeakerDiarizer::embeddingModel.file;
        QTest::newRow("embedding missing") << "good" << false << int(DiarizationError::Kind::modelMissing)
                                           << QRegularExpression::escape(embeddingName);
        QTest::newRow("segmentation missing") << "missing" << true << int(DiarizationError::Kind::modelMissing)
                                              << QRegularExpression::escape(segmentationName);
        QTest::newRow("not an ONNX file") << "garbage" << true << int(DiarizationError::Kind::modelUnusable)
                                          << "^無法載入說話者辨識模型「model\\.onnx」：.+";
        QTest::newRow("cut short") << "truncated" << true << int(DiarizationError::Kind::modelUnusable)
                                   << "^無法載入說話者辨識模型「model\\.onnx」：.+";
        QTest::newRow("the other network") << "swapped" << true << int(DiarizationError::Kind::modelUnusable)
                                           << "^無法載入說話者辨識模型「model\\.onnx」：這不是說話者分段模型$";
    }

    void unusableModelsFailClearly()
    {
        QFETCH(QString, segmentationContents);
        QFETCH(bool, embeddingPresent);
        QFETCH(int, kind);
        QFETCH(QString, messagePattern);
        QTemporaryDir folder;
        modelsFolder(folder);
        const QString segmentation = SpeakerDiarizer::modelPath(folder.path(), SpeakerDiarizer::segmentationModel);
        if (!embeddingPresent)
            QFile::remove(SpeakerDiarizer::modelPath(folder.path(), SpeakerDiarizer::embeddingModel));
        QFile file(segmentation);
        if (segmentationContents == "missing") {
            file.remove();
        } else if (segmentationContents == "garbage") {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("this is not a network");
        } else if (segmentationContents == "truncated") {
            QVERIFY(file.resize(file.size() / 2));
        } else if (segmentationContents == "swapped") {
            file.remove();
            QVERIFY(QFile::copy(m_embedding, segmentation));
        }
        file.close();

        SpeakerDiarizer diarizer(folder.path());
        const SpeakerDiarizer::PrepareResult result = resultOf(diarizer.prepare());

        QVERIFY(!result);
        QCOMPARE(int(result.error().kind), kind);
        QVERIFY2(result.error().message.contains(QRegularExpression(messagePattern)),
                 qPrintable(result.error().message));
        QCOMPARE(diarizer.state(), State::failed(result.error().message));
        QVERIFY(!diarizer.kit());
        QVERIFY(!QFile::exists(markerIn(folder.path())));

        // Diarizing tries the preparation again and passes its failure on.
        const SpeakerDiarizer::DiarizeResult diarized =
            resultOf(diarizer.diarize(transcriptOf(2), m_speech, std::nullopt));
        QCOMPARE(diarized.error(), result.error());

        // Once the models are right, the next preparation leaves the failed state.
        QFile::remove(segmentation);
        QVERIFY(QFile::copy(m_segmentation, segmentation));
        QFile::copy(m_embedding, SpeakerDiarizer::modelPath(folder.path(), SpeakerDiarizer::embeddingModel));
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
        SpeakerDiarizer diarizer(modelsFolder(folder));
        const int seconds = int(m_speech.size() / 16000);
        const QList<TranscriptSegment> transcript = transcriptOf(seconds);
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
            QVERIFY2(QRegularExpression("^S[1-9][0-9]*$").match(*segment.speaker).hasMatch(),
                     qPrintable(*segment.speaker));
            labels << *segment.speaker;
            if (segment.words)
                words += *segment.words;
        }
        QVERIFY(labels.contains("S1"));
        if (speakerCount)
            QVERIFY(labels.size() <= *speakerCount);
        // Every word comes back once, in order, whatever the segments were split into.
        QList<TranscriptWord> inputWords;
        for (const TranscriptSegment &segment : transcript)
            if (segment.words)
                inputWords += *segment.words;
        QCOMPARE(words, inputWords);

        QVERIFY(!progress.isEmpty());
        QVERIFY(std::ranges::is_sorted(progress));
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));
    }

    void engineFindsSingleSpeakerTurns()
    {
        auto engine = DiarizationEngine::create({m_segmentation, m_embedding, 4, std::nullopt});
        QVERIFY(engine);
        const auto segments = (*engine)->diarize(m_speech, {.numberOfSpeakers = 2});
        QVERIFY(segments);
        QVERIFY(!segments->empty());
        float previousEnd = 0;
        for (const DiarizedSegment &segment : *segments) {
            QCOMPARE(segment.speakers.size(), size_t(1));
            QVERIFY(segment.speakers.front() == 0 || segment.speakers.front() == 1);
            QVERIFY(segment.start >= previousEnd);
            QVERIFY(segment.end - segment.start > 0.3f);
            previousEnd = segment.end;
        }
        QVERIFY(previousEnd <= m_speech.size() / 16000.0f + 0.1f);

        // Silence and audio too short for one frame give no turns, so segments stay as they are.
        for (const size_t length : {size_t(0), size_t(500), size_t(16000 * 12)}) {
            const auto quiet = (*engine)->diarize(std::vector<float>(length, 0.0f), {});
            QVERIFY(quiet);
            QVERIFY(quiet->empty());
        }
    }

    void cancellingStopsTheEngine()
    {
        QTemporaryDir folder;
        SpeakerDiarizer diarizer(modelsFolder(folder));
        QVERIFY(resultOf(diarizer.prepare()));
        // Ten minutes of speech; the stop is requested from the first progress report.
        std::vector<float> longSpeech;
        for (int i = 0; i < 20; ++i)
            longSpeech.insert(longSpeech.end(), m_speech.begin(), m_speech.end());
        std::stop_source stop;
        std::atomic<double> lastProgress = 0;
        const auto result = resultOf(diarizer.diarize(
            transcriptOf(3), longSpeech, std::nullopt,
            [&](double fraction) {
                lastProgress = fraction;
                stop.request_stop();
            },
            stop.get_token()));

        QVERIFY(!result);
        QCOMPARE(result.error().kind, DiarizationError::Kind::cancelled);
        QVERIFY(lastProgress < 0.5);
        QCOMPARE(diarizer.state(), (State{State::Kind::ready, {}}));

        // A stop requested before the work starts ends it without running the networks.
        std::stop_source early;
        early.request_stop();
        const auto before = resultOf(diarizer.diarize(transcriptOf(3), m_speech, 2, {}, early.get_token()));
        QCOMPARE(before.error().kind, DiarizationError::Kind::cancelled);
    }
};

QTEST_GUILESS_MAIN(tst_SpeakerDiarizerEngine)
#include "tst_SpeakerDiarizerEngine.moc"
