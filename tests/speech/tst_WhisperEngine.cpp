/*
 * Drives WhisperEngine without a model file: a fake factory hands it a fake recognizer whose
 * answers each test sets. A load runs on a pool thread and waits in the factory until the test
 * releases a permit; its outcome reaches the engine through the main thread's event loop, so tests
 * poll for the new state. Transcriptions come back as futures that the tests wait on. Beside the
 * engine, the helpers for times, prompts, segments, token stripping and top-k sampling are tested
 * directly, with plain values.
 */
#include "speech/TopKSampling.h"
#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"

#include <QFutureWatcher>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

constexpr int firstSpecial = 50257;

// Encodes each character as one token: its code, and one special token after every tenth.
class FakeRecognizer final : public WhisperRecognizer
{
public:
    bool tokenizer = true;
    QList<RecognitionResult> results;
    // Replayed in order to the progress callback by transcribe, before it blocks or returns.
    QList<std::pair<QList<RecognizedSegment>, double>> discoveries; // segments so far, fraction done
    bool blockUntilCancelled = false;
    // Set on a worker and polled by the test, hence atomic. lastOptions has no such guard: tests
    // read it only after the future has finished.
    std::atomic<bool> started = false;
    QString lastEncoded;
    DecodingOptions lastOptions;

    bool hasTokenizer() const override { return tokenizer; }
    QList<int> encode(const QString &text) const override
    {
        // The interface makes encode const, yet the fake has to remember what it was asked.
        const_cast<FakeRecognizer *>(this)->lastEncoded = text;
        QList<int> tokens;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The remainder keeps text ids below firstSpecial, so the only special tokens are the
            // ones added after indexes 9, 19, 29 and so on.
            tokens.append(text[i].unicode() % firstSpecial);
            if (i % 10 == 9)
                tokens.append(firstSpecial + 3);
        }
        return tokens;
    }
    int firstSpecialToken() const override { return firstSpecial; }

    std::expected<QList<RecognitionResult>, QString> transcribe(const QList<float> &, const DecodingOptions &options,
                                                                const SegmentsFound &found,
                                                                const std::function<bool()> &isCancelled) override
    {
        lastOptions = options;
        started = true;
        for (const auto &[segments, fraction] : std::as_const(discoveries)) {
            // Callers may pass no callback, and calling an empty std::function throws.
            if (found)
                found(segments, fraction);
        }
        // Holds the worker until the future is cancelled; a test that sets this and never cancels
        // would hang.
        while (blockUntilCancelled && !isCancelled())
            QThread::msleep(1);
        return results;
    }
};

// Hands out the recognizer it is given, or fails; each creation waits for the test's go-ahead.
class FakeFactory final : public WhisperRecognizerFactory
{
public:
    // Every creation returns this same object, so a test can set it up before or after the load.
    std::shared_ptr<FakeRecognizer> recognizer = std::make_shared<FakeRecognizer>();
    std::optional<QString> failure;
    QSemaphore allowed;
    std::atomic<int> calls = 0;
    // Set as a creation hands back what it made, just before the engine's worker posts it.
    std::atomic<bool> returning = false;

    std::expected<std::shared_ptr<WhisperRecognizer>, QString> create(const QString &) override
    {
        // Counted before the wait: calls tells how many creations have begun, not how many have
        // finished.
        ++calls;
        allowed.acquire();
        returning = true;
        if (failure)
            return std::unexpected(*failure);
        return recognizer;
    }
};

// A square wave of 0.2 either way, 40 samples to a period, so the engine doesn't take it for
// silence. At 16000 samples a second, 8000 samples are half a second.
QList<float> speech(qsizetype count)
{
    QList<float> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = (i % 40 < 20) ? 0.2f : -0.2f;
    return samples;
}

// Not for a cancelled future: that one holds no result to return.
TranscriptionResult wait(QFuture<TranscriptionResult> future)
{
    future.waitForFinished();
    return future.result();
}

// Spins for a while without sleeping, so that two threads meet at a fine grain.
void spin(int rounds)
{
    // The atomic writes keep the loop from being optimised away.
    static std::atomic<int> sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink.fetch_add(1, std::memory_order_relaxed);
}

// Leaving out words gives no value at all, which is distinct from an empty list.
RecognizedSegment seg(float start, float end, QString text, std::optional<QList<RecognizedWord>> words = {})
{
    return {start, end, std::move(text), std::move(words)};
}

} // namespace

class tst_WhisperEngine : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeFactory> m_factory;
    std::unique_ptr<WhisperEngine> m_engine;

    // Leaves the engine ready with the fake recognizer. The permit is needed for the worker to get
    // past the factory, and QTRY_COMPARE runs the event loop that delivers its result. A failure
    // here returns only from this helper, so the calling test runs on.
    void loadReady(const QString &name = u"model"_s)
    {
        m_engine->loadModel(name, u"/models/x.bin"_s);
        m_factory->allowed.release();
        QTRY_COMPARE(m_engine->loadState(), LoadState::ready(name));
    }

    // Every load has run and what it posted has been delivered: a late result has had its chance.
    static void deliverFinishedLoads()
    {
        // The order matters: once the pool is idle every result has been posted, and only then
        // does sending the posts deliver them all. Permits for the pending creations must be
        // released first, or the wait never ends.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }

private slots:
    // whisper.cpp's times are kept inside the piece of audio they belong to, at both ends.
    void timesStayInsideThePiece_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<float>("end");
        QTest::addColumn<qint64>("centiseconds");
        QTest::addColumn<float>("expected");
        // 30 + 250 / 100 = 32.5 seconds, within the piece.
        QTest::newRow("inside") << 30.0f << 60.0f << qint64(250) << 32.5f;
        QTest::newRow("before the piece") << 30.0f << 60.0f << qint64(-100728) << 30.0f;
        QTest::newRow("past its end") << 30.0f << 60.0f << qint64(4000) << 60.0f;
        // 30.5 is past an end of 10, but 10 is before the offset, and the lower bound wins over
        // the upper one.
        QTest::newRow("an end before the offset") << 30.0f << 10.0f << qint64(50) << 30.0f;
        QTest::newRow("huge") << 0.0f << 5.0f << std::numeric_limits<qint64>::max() << 5.0f;
    }

    void timesStayInsideThePiece()
    {
        QFETCH(float, offset);
        QFETCH(float, end);
        QFETCH(qint64, centiseconds);
        QFETCH(float, expected);
        QCOMPARE(timeInPiece(offset, end, centiseconds), expected);
    }

    void init()
    {
        m_factory = std::make_shared<FakeFactory>();
        m_engine = std::make_unique<WhisperEngine>(m_factory);
    }

    void cleanup()
    {
        // A test may leave a creation waiting for its permit, as the loading row of admission
        // does. Without spare permits waitForDone would block for ever.
        m_factory->allowed.release(10);
        m_engine.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void loadPublishesLoadingThenReady()
    {
        QCOMPARE(m_engine->loadState(), LoadState::unloaded());
        QSignalSpy changed(m_engine.get(), &WhisperEngine::loadStateChanged);
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        // loadModel changes the state before it returns; the rest happens on the worker.
        QCOMPARE(m_engine->loadState(), LoadState::loading(u"turbo"_s));
        QVERIFY(!m_engine->isReady());
        m_factory->allowed.release();
        QTRY_COMPARE(m_engine->loadState(), LoadState::ready(u"turbo"_s));
        QVERIFY(m_engine->isReady());
        QVERIFY(m_engine->property("ready").toBool());
        // One signal for loading and one for ready.
        QCOMPARE(changed.size(), 2);
    }

    void loadingTheSameNameAgainRestartsUntilReady()
    {
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        m_factory->allowed.release(2);
        // A second request for a name still loading starts its own creation, so two permits were
        // needed.
        QTRY_COMPARE(m_factory->calls.load(), 2);
        QTRY_COMPARE(m_engine->loadState(), LoadState::ready(u"turbo"_s));

        // Loading the model that is ready changes nothing: a new load would say "loading" at once.
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        QCOMPARE(m_engine->loadState(), LoadState::ready(u"turbo"_s));
        deliverFinishedLoads();
        QCOMPARE(m_factory->calls.load(), 2);
    }

    void unloadDuringLoadWins()
    {
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        m_engine->unloadModel();
        QCOMPARE(m_engine->loadState(), LoadState::unloaded());
        m_factory->allowed.release();
        // Shows that the abandoned creation did start, so its result had to be dropped rather than
        // never made.
        QTRY_COMPARE(m_factory->calls.load(), 1);
        deliverFinishedLoads();
        QCOMPARE(m_engine->loadState(), LoadState::unloaded());
        QCOMPARE(wait(m_engine->transcribe(speech(8000), {})).error().error, TranscriptionError::noModel);
    }

    void aNewerLoadWinsOverAnOlderOne()
    {
        m_engine->loadModel(u"a"_s, u"/a.bin"_s);
        m_engine->loadModel(u"b"_s, u"/b.bin"_s);
        m_factory->allowed.release(2);
        QTRY_COMPARE(m_engine->loadState(), LoadState::ready(u"b"_s));
        // The two creations may finish in either order. If a comes last, its result is delivered
        // here and must not replace b.
        deliverFinishedLoads();
        QCOMPARE(m_engine->loadState(), LoadState::ready(u"b"_s));
    }

    void failedLoadIsPublished()
    {
        m_factory->failure = u"無法載入語音模型"_s;
        m_engine->loadModel(u"turbo"_s, u"/m.bin"_s);
        m_factory->allowed.release();
        QTRY_COMPARE(m_engine->loadState(), LoadState::failed(u"無法載入語音模型"_s));
        QCOMPARE(wait(m_engine->transcribe(speech(8000), {})).error().error, TranscriptionError::noModel);
    }

    void admission_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<float>>("samples");
        QTest::addColumn<int>("error");
        // Ten samples are also too few, yet the answer is noModel: the model is checked before the
        // audio.
        QTest::newRow("nothing loaded, even for short audio") << u"unloaded"_s << QList<float>(10) << int(TranscriptionError::noModel);
        QTest::newRow("still loading") << u"loading"_s << speech(8000) << int(TranscriptionError::modelLoading);
        // One sample under the minimum of 4800, which is 0.3 seconds. The next row has exactly
        // 4800 and so gets as far as the silence check.
        QTest::newRow("too short") << u"ready"_s << speech(4799) << int(TranscriptionError::tooShort);
        QTest::newRow("silent") << u"ready"_s << QList<float>(4800) << int(TranscriptionError::silent);
    }

    void admission()
    {
        QFETCH(QString, state);
        QFETCH(QList<float>, samples);
        QFETCH(int, error);
        if (state == u"ready")
            loadReady();
        else if (state == u"loading")
            m_engine->loadModel(u"x"_s, u"/x.bin"_s);
        const auto result = wait(m_engine->transcribe(samples, {}));
        QVERIFY(!result);
        QCOMPARE(int(*result.error().error), error);
        QCOMPARE(result.error().message, message(TranscriptionError(error)));
        // Refused audio must not reach the recognizer.
        QVERIFY(!m_factory->recognizer->started);
    }

    void decodingOptions_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<bool>("detect");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("auto detects") << int(SpokenLanguage::autoDetect) << 5.0 << std::optional<QString>() << true << false;
        QTest::newRow("cantonese is yue") << int(SpokenLanguage::cantonese) << 5.0 << std::optional(u"yue"_s) << false << false;
        QTest::newRow("mandarin is zh") << int(SpokenLanguage::mandarin) << 5.0 << std::optional(u"zh"_s) << false << false;
        QTest::newRow("english") << int(SpokenLanguage::english) << 5.0 << std::optional(u"en"_s) << false << false;
        QTest::newRow("japanese") << int(SpokenLanguage::japanese) << 5.0 << std::optional(u"ja"_s) << false << false;
        QTest::newRow("korean") << int(SpokenLanguage::korean) << 5.0 << std::optional(u"ko"_s) << false << false;
        // 480000 samples are still decoded whole; the next row is 10 ms longer and turns on
        // chunking with four workers.
        QTest::newRow("30.0 s is not chunked") << int(SpokenLanguage::english) << 30.0 << std::optional(u"en"_s) << false << false;
        QTest::newRow("30.01 s is chunked") << int(SpokenLanguage::english) << 30.01 << std::optional(u"en"_s) << false << true;
    }

    void decodingOptions()
    {
        QFETCH(int, language);
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, code);
        QFETCH(bool, detect);
        QFETCH(bool, chunked);
        loadReady();
        TranscriptionOptions options;
        options.language = SpokenLanguage(language);
        options.wordTimestamps = true;
        QVERIFY(wait(m_engine->transcribe(speech(qsizetype(seconds * 16000)), options)).has_value());
        const DecodingOptions &d = m_factory->recognizer->lastOptions;
        QCOMPARE(d.language, code);
        QCOMPARE(d.detectLanguage, detect);
        QCOMPARE(d.chunkByVoiceActivity, chunked);
        QCOMPARE(d.concurrentWorkers, chunked ? std::optional(4) : std::nullopt);
        QVERIFY(d.wordTimestamps);
        QVERIFY(!d.translate);
        // Starting at 0 with steps of 0.2, five fallbacks reach 0.2, 0.4, 0.6, 0.8 and at last
        // 1.0.
        QCOMPARE(d.temperature, 0.0f);
        QCOMPARE(d.temperatureIncrementOnFallback, 0.2f);
        QCOMPARE(d.temperatureFallbackCount, 5);
        QCOMPARE(d.compressionRatioThreshold, 2.4f);
        QCOMPARE(d.logProbThreshold, -1.0f);
        QCOMPARE(d.noSpeechThreshold, 0.6f);
        QVERIFY(!d.promptTokens);
        QVERIFY(!d.maxInitialTimestamp);
        QVERIFY(!d.suppressBlank);
        QCOMPARE(d.topK, 5);
        QCOMPARE(d.sampleLength, 224);
    }

    void vocabularyPrompt()
    {
        FakeRecognizer recognizer;
        QStringList terms;
        for (int i = 0; i < 70; ++i)
            terms.append(u"t%1"_s.arg(i, 2, 10, QChar(u'0')));
        const auto tokens = vocabularyPromptTokens(terms, recognizer);
        QVERIFY(recognizer.lastEncoded.startsWith(u" t00, t01"_s));
        QVERIFY(recognizer.lastEncoded.endsWith(u"t59"_s));
        // 60 terms of 3 characters, 59 separators of 2, and a leading space: 299 characters, 29 specials.
        QCOMPARE(recognizer.lastEncoded.size(), 299);
        QVERIFY(tokens);
        // The encoding has 328 tokens. The 29 specials are dropped first, leaving 299, and then
        // the last 200 are kept; cutting first would leave fewer than 200.
        QCOMPARE(tokens->size(), 200);
        for (int t : *tokens)
            QVERIFY(t < firstSpecial);
        QCOMPARE(tokens->last(), int(u'9')); // the last tokens are kept, not the first
        QCOMPARE(vocabularyPromptTokens({u"ab"_s}, recognizer), std::optional(QList<int>{' ', 'a', 'b'}));
        // No terms means no prompt at all, not an empty one; the same goes for a recognizer
        // without a tokenizer.
        QVERIFY(!vocabularyPromptTokens({}, recognizer));
        recognizer.tokenizer = false;
        QVERIFY(!vocabularyPromptTokens({u"ab"_s}, recognizer));
    }

    void vocabularyReachesTheRecognizer()
    {
        loadReady();
        TranscriptionOptions options;
        options.vocabulary = {u"QELO"_s};
        QVERIFY(wait(m_engine->transcribe(speech(8000), options)).has_value());
        QCOMPARE(m_factory->recognizer->lastOptions.promptTokens, std::optional(QList<int>{' ', 'Q', 'E', 'L', 'O'}));
    }

    void segmentsFromResults_data()
    {
        QTest::addColumn<QList<RecognitionResult>>("results");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::newRow("no results") << QList<RecognitionResult>{} << QString() << QStringList{} << std::optional<QString>();
        // Stripping leaves the first segment empty, so it is left out; the second is trimmed to
        // the bare word.
        QTest::newRow("special-only segment dropped")
            << QList<RecognitionResult>{{{seg(0, 1, u"<|nospeech|>"_s), seg(1, 2, u" Hello <|endoftext|>"_s)}, u"en"_s}}
            << u"Hello"_s << QStringList{u"Hello"_s} << std::optional(u"en"_s);
        // Segments are ordered by start time, but the language comes from the first result in the
        // list, here the later piece at 30 seconds.
        QTest::newRow("out of order sorted, language of the first result")
            << QList<RecognitionResult>{{{seg(30, 31, u"world."_s)}, u"de"_s}, {{seg(0, 1, u"Hello"_s)}, u"en"_s}}
            << u"Hello world."_s << QStringList{u"Hello"_s, u"world."_s} << std::optional(u"de"_s);
        QTest::newRow("CJK joined without spaces")
            << QList<RecognitionResult>{{{seg(0, 1, u"你好"_s), seg(1, 2, u"世界"_s)}, u"zh"_s}}
            << u"你好世界"_s << QStringList{u"你好"_s, u"世界"_s} << std::optional(u"zh"_s);
        QTest::newRow("result without segments still names the language")
            << QList<RecognitionResult>{{{}, u"ja"_s}} << QString() << QStringList{} << std::optional(u"ja"_s);
    }

    void segmentsFromResults()
    {
        QFETCH(QList<RecognitionResult>, results);
        QFETCH(QString, text);
        QFETCH(QStringList, segments);
        QFETCH(std::optional<QString>, language);
        const TranscriptionOutput output = qelo::speech::segmentsFromResults(results);
        QCOMPARE(output.text, text);
        QStringList texts;
        for (const auto &s : output.segments)
            texts.append(s.text);
        QCOMPARE(texts, segments);
        QCOMPARE(output.language, language);
    }

    void wordsKeepTheirTimesAndEmptySpecials()
    {
        const QList<RecognitionResult> results{
            {{seg(0.5f, 2.0f, u"Hi there"_s, QList<RecognizedWord>{{u" Hi"_s, 0.5f, 1.0f}, {u"<|0.00|>"_s, 1.0f, 1.0f}})},
             u"en"_s}};
        const auto output = qelo::speech::segmentsFromResults(results);
        QCOMPARE(output.segments.size(), 1);
        const auto &segment = output.segments.first();
        QCOMPARE(segment.start, 0.5);
        QCOMPARE(segment.end, 2.0);
        QVERIFY(!segment.speaker && !segment.translation);
        // Unlike a segment, a word that strips to nothing stays in the list with its times.
        QCOMPARE(*segment.words, (QList<qelo::store::TranscriptWord>{{u"Hi"_s, 0.5, 1.0}, {QString(), 1.0, 1.0}}));
        const auto noWords = qelo::speech::segmentsFromResults({{{seg(0, 1, u"x"_s)}, u"en"_s}});
        QVERIFY(!noWords.segments.first().words);
    }

    void stripSpecialTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tokens and spaces") << u"<|startoftranscript|> Hello <|en|>\n"_s << u"Hello"_s;
        QTest::newRow("timestamp") << u"<|0.00|>你好<|1.20|>"_s << u"你好"_s;
        // A token has no bar between "<|" and "|>", so this text passes through.
        QTest::newRow("bar inside is not a token") << u"<|a|b|>"_s << u"<|a|b|>"_s;
        QTest::newRow("plain") << u"plain"_s << u"plain"_s;
    }

    void stripSpecialTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(qelo::speech::stripSpecialTokens(text), expected);
    }

    // The fraction reported is the larger of the recognizer's own and the last segment's end
    // divided by the length, capped at 1. With 4 seconds of audio, an end at 1 second gives 0.25,
    // which beats 0.125; an end at 9 gives 2.25 and becomes 1. A report is made only when the
    // fraction has grown. The text is the raw segment text joined, with tokens and leading space
    // kept.
    void progressReportsTextAndFraction()
    {
        loadReady();
        const QList<RecognizedSegment> hello{seg(0, 1, u" Hello"_s)};
        m_factory->recognizer->discoveries = {
            {{}, 0.0},                                              // nothing yet: no report
            {{}, 0.125},                                            // inside the first window, before any text
            {hello, 0.125},                                         // the segment's end is further along
            {hello, 0.5},                                           // decoding moves on without new text
            {hello, 0.4},                                           // never backwards: no report
            {{seg(0, 1, u" Hello"_s), seg(1, 9, u" <|x|>world"_s)}, 0.75}, // past the end: capped
        };
        QList<std::pair<QString, double>> reports;
        const auto result = wait(m_engine->transcribe(speech(4 * 16000), {}, [&](const QString &text, double f) {
            reports.append({text, f});
        }));
        QVERIFY(result.has_value());
        const QList<std::pair<QString, double>> expected{{QString(), 0.125},
                                                         {u" Hello"_s, 0.25},
                                                         {u" Hello"_s, 0.5},
                                                         {u" Hello <|x|>world"_s, 1.0}}; // nothing stripped
        QCOMPARE(reports, expected);
    }

    void cancellingStopsTheRecognition()
    {
        loadReady();
        m_factory->recognizer->blockUntilCancelled = true;
        QFuture<TranscriptionResult> future = m_engine->transcribe(speech(8000), {});
        // Cancelling before the recognizer has started would not test that a running recognition
        // sees the cancel.
        QTRY_VERIFY(m_factory->recognizer->started);
        future.cancel();
        future.waitForFinished();
        QVERIFY(future.isCanceled());
        QCOMPARE(future.resultCount(), 0);
    }

    // The engine is deleted on the main thread while its worker posts a loaded model, at a different point
    // of that post each round (run under ASan: a post reaching the deleted engine is a use after free). The
    // model is dropped, never installed in a deleted engine, and released.
    void deletingTheEngineWhileALoadIsPostedIsSafe()
    {
        // Weak pointers see when a model is freed without keeping it alive.
        std::vector<std::weak_ptr<FakeRecognizer>> models;
        for (int round = 0; round < 4000; ++round) {
            auto factory = std::make_shared<FakeFactory>();
            models.push_back(factory->recognizer);
            auto engine = std::make_unique<WhisperEngine>(factory);
            factory->allowed.release();
            engine->loadModel(u"model"_s, u"/models/x.bin"_s);
            // Busy waiting, since a sleep could overshoot the moment of the post. The spin below
            // then shifts the deletion by 0 to 299 steps, so 4000 rounds try each delay at least
            // 13 times.
            while (!factory->returning)
                ;
            spin(round % 300);
            engine.reset();
        }
        deliverFinishedLoads();
        for (const auto &model : models)
            QTRY_VERIFY(model.expired());
    }

    void recognitionOutlivesAnUnload()
    {
        loadReady();
        m_factory->recognizer->results = {{{seg(0, 1, u"still here"_s)}, u"en"_s}};
        m_factory->recognizer->blockUntilCancelled = false;
        QFuture<TranscriptionResult> future = m_engine->transcribe(speech(8000), {});
        // The model was accepted inside transcribe, and the recognition keeps it alive on its own,
        // so the unload takes nothing away from it.
        m_engine->unloadModel();
        QCOMPARE(wait(future)->text, u"still here"_s);
    }

    // The kept logits are untouched; the others fall far below every kept one, finite and in their order, so a
    // later rule that rules out the kept ones still leaves the model's own order to choose from.
    void keepLikeliestLeavesOnlyTheTopKInTheDraw_data()
    {
        QTest::addColumn<QList<float>>("logits");
        QTest::addColumn<int>("k");
        QTest::addColumn<QList<bool>>("kept");
        // Stands for a token that is already excluded. It can't count as kept, and the checks on
        // the others skip it.
        constexpr float ruledOut = -std::numeric_limits<float>::infinity();
        QTest::newRow("two of five") << QList<float>{1, 5, 3, ruledOut, 4} << 2
                                     << QList<bool>{false, true, false, false, true};
        // Both 2s equal the last kept value, so two tokens stay although k is 1.
        QTest::newRow("ties with the last kept stay") << QList<float>{2, 1, 2, 0} << 1
                                                      << QList<bool>{true, false, true, false};
        QTest::newRow("no more than there are") << QList<float>{1, 2} << 2 << QList<bool>{true, true};
        QTest::newRow("zero leaves all") << QList<float>{1, 2, 3} << 0 << QList<bool>{true, true, true};
    }
    void keepLikeliestLeavesOnlyTheTopKInTheDraw()
    {
        QFETCH(QList<float>, logits);
        QFETCH(int, k);
        QFETCH(QList<bool>, kept);
        QList<float> filtered = logits;
        keepLikeliest(filtered, k);
        float smallestKept = std::numeric_limits<float>::infinity();
        for (qsizetype i = 0; i < logits.size(); ++i) {
            if (kept[i]) {
                QCOMPARE(filtered[i], logits[i]);
                smallestKept = std::min(smallestKept, filtered[i]);
            }
        }
        // A second pass, because smallestKept is only final after the first. In the first row 5
        // and 4 stay, so 1 and 3 are measured against 4, and 1 must still end up below 3.
        for (qsizetype i = 0; i < logits.size(); ++i) {
            if (kept[i] || std::isinf(logits[i]))
                continue;
            QVERIFY(std::isfinite(filtered[i]));
            // exp of the gap underflows to zero: the token can no longer be drawn.
            QCOMPARE(std::exp(filtered[i] - smallestKept), 0.0f);
            for (qsizetype j = 0; j < logits.size(); ++j) {
                if (!kept[j] && !std::isinf(logits[j]) && logits[j] < logits[i])
                    QVERIFY(filtered[j] < filtered[i]);
            }
        }
    }

    // whisper.cpp decodes a window at the first temperature and, while the result falls short, again at each
    // raised one, every pass from an empty token sequence; a new window starts over at the first temperature.
    void topKSamplingFollowsWhisperCppsPasses()
    {
        TopKSampling sampling(0.0f, 0.2f, 1);
        // Tells whether the top-k rule was applied: with k = 1 it pushes down 1 and 2, while an
        // inactive rule leaves the list equal.
        const auto filtered = [&](int tokensSoFar) {
            QList<float> logits{3, 1, 2};
            sampling.filter(tokensSoFar, logits);
            return logits != QList<float>{3, 1, 2};
        };
        sampling.windowStarts();
        QVERIFY(!filtered(0));
        QVERIFY(!filtered(1));
        // A count of 0 again within the window means a new pass, which raises the temperature from
        // 0 to 0.2 and switches the filter on.
        QVERIFY(filtered(0));
        QCOMPARE(sampling.temperature(), 0.2f);
        QVERIFY(filtered(1));
        QVERIFY(filtered(0));
        QVERIFY(qFuzzyCompare(sampling.temperature(), 0.4f));
        // Without this call the next count of 0 would be taken for a fourth pass.
        sampling.windowStarts();
        QVERIFY(!filtered(0));
        // The count may jump; it is a return to 0 that marks a pass.
        QVERIFY(!filtered(5));
        QCOMPARE(sampling.temperature(), 0.0f);
    }
};

// Polling and posted results need an event loop, so this runs with a QCoreApplication but no GUI.
QTEST_GUILESS_MAIN(tst_WhisperEngine)
#include "tst_WhisperEngine.moc"
