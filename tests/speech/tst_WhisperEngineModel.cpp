#include "common/ProcessorBudget.h"
#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"

#include "RandomWhisperModel.h"

#include <QFutureWatcher>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <map>
#include <memory>
#include <algorithm>
#include <mutex>
#include <thread>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// One compute thread: the test machine runs many things at once, and ggml's threads wait for each other
// at every operation.
std::shared_ptr<WhisperRecognizerFactory> singleThreaded()
{
    return std::make_shared<WhisperCppRecognizerFactory>(1);
}

// Passes everything to the real recognizer and watches the questions whisper.cpp asks about cancelling. The
// recognizer asks once on each of its threads before it hands a piece of audio to whisper.cpp; every later
// question on that thread comes from inside the decoding (before the encoder starts, between the operations
// of its graph). The first such question is held until the test has cancelled.
class WatchedRecognizer final : public WhisperRecognizer
{
public:
    explicit WatchedRecognizer(std::shared_ptr<WhisperRecognizer> real) : m_real(std::move(real)) {}

    QSemaphore decoding;  // released when whisper.cpp first asks
    QSemaphore cancelled; // released by the test once it has cancelled
    QSemaphore returned;  // released when the real recognizer has returned
    std::atomic<bool> stoppedFromInside = false;

    bool hasTokenizer() const override { return m_real->hasTokenizer(); }
    QList<int> encode(const QString &text) const override { return m_real->encode(text); }
    int firstSpecialToken() const override { return m_real->firstSpecialToken(); }

    std::expected<QList<RecognitionResult>, QString> transcribe(const QList<float> &samples,
                                                                const DecodingOptions &options,
                                                                const SegmentsFound &found,
                                                                const std::function<bool()> &isCancelled) override
    {
        std::mutex mutex;
        std::map<std::thread::id, int> questions;
        std::atomic<bool> held = false;
        const auto watchedIsCancelled = [&] {
            const bool fromInside = [&] {
                const std::lock_guard lock(mutex);
                return ++questions[std::this_thread::get_id()] >= 2;
            }();
            if (fromInside && !held.exchange(true)) {
                decoding.release();
                cancelled.acquire();
                const bool answer = isCancelled();
                stoppedFromInside = answer;
                return answer;
            }
            return isCancelled();
        };
        auto result = m_real->transcribe(samples, options, found, watchedIsCancelled);
        returned.release();
        return result;
    }

private:
    std::shared_ptr<WhisperRecognizer> m_real;
};

class WatchedFactory final : public WhisperRecognizerFactory
{
public:
    explicit WatchedFactory(std::shared_ptr<WhisperRecognizerFactory> real) : m_real(std::move(real)) {}

    std::shared_ptr<WatchedRecognizer> recognizer;

    std::expected<std::shared_ptr<WhisperRecognizer>, QString> create(const QString &modelFile) override
    {
        auto created = m_real->create(modelFile);
        if (!created)
            return created;
        recognizer = std::make_shared<WatchedRecognizer>(std::move(*created));
        return recognizer;
    }

private:
    std::shared_ptr<WhisperRecognizerFactory> m_real;
};

} // namespace

// The real engine on whisper.cpp, with a tiny random-weight model this test writes itself: what comes out is
// gibberish, but every road through the library is the real one.
class tst_WhisperEngineModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_model;
    QList<float> m_speech;

    void loadInto(WhisperEngine &engine, const QString &file)
    {
        engine.loadModel(u"tiny"_s, file);
        QTRY_VERIFY_WITH_TIMEOUT(engine.loadState().kind != LoadState::Kind::loading, 60000);
    }

private slots:
    void initTestCase()
    {
        m_model = m_dir.filePath(u"ggml-random.bin"_s);
        QVERIFY(writeRandomWhisperModel(m_model, WhisperDimensions{}));
        m_speech = spokenSamples(u"Hello, this is a short dictation test for the speech engine."_s);
        QVERIFY2(m_speech.size() > 16000, "espeak-ng gave no speech");
    }

    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void loadsAndTranscribesWithProgress()
    {
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_model);
        QCOMPARE(engine.loadState(), LoadState::ready(u"tiny"_s));

        std::atomic<int> reports = 0;
        std::atomic<bool> fractionsInRange = true;
        TranscriptionOptions options;
        options.language = SpokenLanguage::english;
        options.wordTimestamps = true;
        options.vocabulary = {u"QELO"_s, u"Whisper"_s};
        auto future = engine.transcribe(m_speech, options, [&](const QString &, double fraction) {
            ++reports;
            if (fraction < 0 || fraction > 1)
                fractionsInRange = false;
        });
        future.waitForFinished();
        const TranscriptionResult result = future.result();
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result->language, std::optional(u"en"_s));
        QVERIFY(fractionsInRange);
        if (!result->segments.isEmpty())
            QVERIFY(reports > 0);
        for (const auto &segment : result->segments) {
            QVERIFY(segment.start <= segment.end && segment.end <= m_speech.size() / 16000.0);
            QVERIFY(segment.words.has_value());
        }
    }

    void autoDetectionNamesALanguage()
    {
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_model);
        const TranscriptionResult result = engine.transcribe(m_speech, {}).result();
        QVERIFY(result.has_value());
        QVERIFY(result->language && !result->language->isEmpty());
    }

    void longRecordingTakesTheChunkedRoad()
    {
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_model);
        QList<float> longSpeech;
        while (longSpeech.size() < 40 * 16000) {
            longSpeech += m_speech;
            longSpeech += QList<float>(8000, 0.0f);
        }
        const TranscriptionResult result = engine.transcribe(longSpeech, {}).result();
        QVERIFY(result.has_value());
        for (const auto &segment : result->segments)
            QVERIFY(segment.start <= segment.end && segment.end <= longSpeech.size() / 16000.0);
    }

    // The progress moves through the recognition as whisper.cpp works, not only when it finds a segment (random
    // weights may find none): it only grows, stays within 0 and 1, and reaches 1 when all the audio is decoded,
    // in one window and over the speech regions of a long recording alike.
    void progressMovesThroughTheRecognition_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::newRow("one window") << 20;
        QTest::newRow("speech regions") << 45;
    }
    void progressMovesThroughTheRecognition()
    {
        QFETCH(int, seconds);
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_model);
        QList<float> speech;
        while (speech.size() < seconds * 16000) {
            speech += m_speech;
            speech += QList<float>(8000, 0.0f);
        }
        speech.resize(seconds * 16000);
        std::mutex mutex;
        QList<double> fractions;
        TranscriptionOptions options;
        options.language = SpokenLanguage::english;
        options.wordTimestamps = true;
        const TranscriptionResult result = engine.transcribe(speech, options, [&](const QString &, double fraction) {
            const std::lock_guard lock(mutex);
            fractions.append(fraction);
        }).result();
        QVERIFY(result.has_value());
        QVERIFY(!fractions.isEmpty());
        QVERIFY(std::ranges::is_sorted(fractions));
        QVERIFY(fractions.first() >= 0);
        QCOMPARE(fractions.last(), 1.0);
        if (seconds > 30)
            QVERIFY2(fractions.size() >= 2, "each speech region moves the progress");
    }

    // The cancellation reaches whisper.cpp while it decodes: the first question it asks after the cancel
    // stops it, and the future ends cancelled, without a result.
    void cancellingStopsTheDecodingFromInside()
    {
        auto watched = std::make_shared<WatchedFactory>(singleThreaded());
        WhisperEngine engine(watched);
        loadInto(engine, m_model);
        QVERIFY(watched->recognizer);
        QList<float> longSpeech;
        while (longSpeech.size() < 90 * 16000)
            longSpeech += m_speech;

        QFutureWatcher<TranscriptionResult> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcherBase::finished);
        watcher.setFuture(engine.transcribe(longSpeech, {}));
        QVERIFY(watched->recognizer->decoding.tryAcquire(1, 120000));
        watcher.future().cancel();
        watched->recognizer->cancelled.release();

        QVERIFY(finished.wait(120000));
        QVERIFY(watcher.future().isCanceled());
        QCOMPARE(watcher.future().resultCount(), 0);
        QVERIFY(watched->recognizer->returned.tryAcquire(1, 120000));
        QVERIFY(watched->recognizer->stoppedFromInside);
    }

    void brokenModelFilesFailToLoadClearly_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fromModel");
        QTest::newRow("not a model") << QByteArray("this is not a whisper model") << false;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("truncated model") << QByteArray() << true;
    }

    void brokenModelFilesFailToLoadClearly()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, fromModel);
        if (fromModel) {
            QFile model(m_model);
            QVERIFY(model.open(QIODevice::ReadOnly));
            content = model.read(model.size() / 2);
        }
        const QString path = m_dir.filePath(u"broken.bin"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();

        WhisperEngine engine(singleThreaded());
        loadInto(engine, path);
        QCOMPARE(engine.loadState().kind, LoadState::Kind::failed);
        QVERIFY(engine.loadState().text.contains(u"broken.bin"_s));
        const TranscriptionResult result = engine.transcribe(m_speech, {}).result();
        QCOMPARE(result.error().error, TranscriptionError::noModel);
    }

    // Random weights fall short of every threshold, so whisper.cpp decodes each window again at every raised
    // temperature and keeps the last pass. Sampling there draws from the top-k tokens: with k = 1 only the
    // likeliest token can be drawn, and every pass repeats the first, undisturbed one; drawn from the whole
    // vocabulary, the last pass says something else.
    void raisedTemperaturesSampleFromTheTopKTokens()
    {
        auto recognizer = WhisperCppRecognizer::load(m_model, 1);
        QVERIFY(recognizer);
        TranscriptionOptions request;
        request.language = SpokenLanguage::english;
        const auto textWith = [&](float increment, int topK) {
            DecodingOptions options = decodingOptionsFor(request, double(m_speech.size()) / 16000);
            options.temperatureIncrementOnFallback = increment;
            options.topK = topK;
            const auto results = (*recognizer)->transcribe(m_speech, options, {}, [] { return false; });
            QString text;
            for (const RecognitionResult &result : results.value_or(QList<RecognitionResult>{})) {
                for (const RecognizedSegment &segment : result.segments)
                    text += segment.text;
            }
            return text;
        };
        const QString withoutFallback = textWith(0.0f, 5);
        QVERIFY(!withoutFallback.isEmpty());
        QCOMPARE(textWith(0.2f, 1), withoutFallback);
        QVERIFY(textWith(0.2f, 0) != withoutFallback);
    }

    // A recognition on several threads keeps each on a core of its own while whisper.cpp works, and the calling
    // thread may run anywhere again afterwards.
    void recognitionKeepsItsThreadsOnCoresOfTheirOwn()
    {
        const auto processors = [] { return int(qelo::common::affinityCpus().size()); };
        const int before = processors();
        if (before < 2)
            QSKIP("two processors are needed");
        auto recognizer = WhisperCppRecognizer::load(m_model, 2);
        QVERIFY(recognizer);
        TranscriptionOptions request;
        request.language = SpokenLanguage::english;
        QList<int> whileDecoding;
        const auto results = (*recognizer)->transcribe(
            m_speech, decodingOptionsFor(request, double(m_speech.size()) / 16000),
            [&](const QList<RecognizedSegment> &, double) { whileDecoding.append(processors()); }, [] { return false; });
        QVERIFY(results);
        QVERIFY(!whileDecoding.isEmpty());
        QCOMPARE(whileDecoding, QList<int>(whileDecoding.size(), 1));
        QCOMPARE(processors(), before);
    }

    void aMissingModelFileFails()
    {
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_dir.filePath(u"absent.bin"_s));
        QCOMPARE(engine.loadState().kind, LoadState::Kind::failed);
        QVERIFY(!engine.loadState().text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_WhisperEngineModel)
#include "tst_WhisperEngineModel.moc"
