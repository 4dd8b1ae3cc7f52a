/*
 * Runs LocalSpeechEngine end to end on real model files, from download through loading to
 * transcription, cancellation and failed loads. The Python script writes the model files once for
 * the whole run, while each test and each data row starts with a new hub and an empty models
 * directory, so no test finds a model that another one downloaded. The engine works
 * asynchronously: tests start something, then let qWaitFor spin the event loop until the load
 * state or the future settles. HF_ENDPOINT is pointed at the hub before the test body creates its
 * engine.
 */
#include "speech/LocalSpeechEngine.h"

#include "LoopbackHub.h"
#include "LocalSpeechFakes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

const QString parakeetRepo = u"test/parakeet-tiny-ja"_s;
const QString qwenRepo = u"test/Qwen3-ASR-tiny"_s;
const QString qwenModel = u"Qwen3-ASR-tiny-Q8_0.gguf"_s;
const QString qwenProjector = u"mmproj-Qwen3-ASR-tiny-Q8_0.gguf"_s;

// A file that cannot be opened gives an empty array instead of an error, so a missing fixture is
// served as an empty file and shows up only when its model is loaded.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

LoopbackHub::File file(QByteArray content)
{
    LoopbackHub::File file;
    file.content = std::move(content);
    return file;
}

} // namespace

// The engine with real models: tiny random-weight networks written by the fixture script in the formats the
// runtimes load, served from a loopback hub.
class tst_LocalSpeechModels : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Held by pointer so that init can build a new hub for each test and a test can drop it
    // halfway; the reset in cleanup does nothing when it is already gone.
    std::unique_ptr<LoopbackHub> m_hub;
    std::unique_ptr<QTemporaryDir> m_models;

    QString fixture(const QString &kind, const QString &name) const
    {
        return QDir(m_fixtures.filePath(kind)).filePath(name);
    }

    // Returns null only when loading takes over a minute. A failed load still returns the engine,
    // so callers must check isReady or loadState themselves, and brokenModelsFailClearly relies on
    // that. The models directory starts empty, so loadModel also has to fetch the repository here.
    std::unique_ptr<LocalSpeechEngine> readyEngine(const QString &repository)
    {
        auto engine = std::make_unique<LocalSpeechEngine>(m_models->path());
        engine->loadModel(repository);
        // The state must already be loading when loadModel returns, or this wait would end on its
        // first check.
        if (!QTest::qWaitFor([&] { return engine->loadState().kind != LoadState::Kind::loading; }, 60000))
            return nullptr;
        return engine;
    }

private slots:
    void initTestCase()
    {
        for (const QString &kind : {u"parakeet"_s, u"qwen3asr"_s}) {
            QProcess script;
            // Sends the script's output to the test's own, so a Python traceback can be read when
            // the exit code is not 0.
            script.setProcessChannelMode(QProcess::ForwardedChannels);
            script.start(u"python3"_s, {QStringLiteral(QELO_LOCAL_SPEECH_MODEL_SCRIPT), kind, m_fixtures.filePath(kind)});
            // Also false when python3 cannot be started. A failure in initTestCase keeps all the
            // tests from running, since none has fixtures without it.
            QVERIFY(script.waitForFinished(120000));
            QCOMPARE(script.exitCode(), 0);
        }
    }

    void init()
    {
        m_hub = std::make_unique<LoopbackHub>();
        m_models = std::make_unique<QTemporaryDir>();
        // The address belongs to this hub object, so the variable has to be written again for each
        // test.
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
        m_hub->addFile(parakeetRepo, u"model.onnx"_s, file(readAll(fixture(u"parakeet"_s, u"model.onnx"_s))));
        m_hub->addFile(parakeetRepo, u"tokens.txt"_s, file(readAll(fixture(u"parakeet"_s, u"tokens.txt"_s))));
        for (const QString &name : {qwenModel, qwenProjector})
            m_hub->addFile(qwenRepo, name, file(readAll(fixture(u"qwen3asr"_s, name))));
    }

    void cleanup()
    {
        // Engines are locals of the tests, so they are destroyed before the directory they were
        // given is deleted.
        m_hub.reset();
        m_models.reset();
    }

    void parakeetDownloadsLoadsAndTranscribes()
    {
        LocalSpeechEngine engine(m_models->path());
        QList<double> fractions;
        // Connected before the download starts so that no early report is missed. Signals without
        // this repository's row are skipped, so the one that reports an empty list cannot disturb
        // the last recorded fraction.
        connect(&engine, &LocalSpeechEngine::downloadingChanged, this, [&](const QHash<QString, double> &rows) {
            if (rows.contains(parakeetRepo))
                fractions.append(rows.value(parakeetRepo));
        });
        engine.startDownload(parakeetRepo);
        QVERIFY(QTest::qWaitFor([&] { return engine.downloading().isEmpty(); }, 30000));
        QCOMPARE(engine.lastError(), std::nullopt);
        QCOMPARE(engine.downloadedRepos(), QSet<QString>{parakeetRepo});
        QVERIFY(fractions.size() >= 2);
        QCOMPARE(fractions.last(), 1.0);

        m_hub.reset(); // a downloaded model loads without the hub
        engine.loadModel(parakeetRepo);
        QVERIFY(QTest::qWaitFor([&] { return engine.loadState().kind != LoadState::Kind::loading; }, 60000));
        QCOMPARE(engine.loadState(), LoadState::ready(parakeetRepo));

        QList<std::pair<QString, double>> progress;
        TranscriptionOptions options;
        options.wordTimestamps = true;
        // Forty seconds with word timestamps are decoded in several regions, which is why progress
        // is expected more than once below. The callback writes to a local list, which has to
        // outlive the transcription.
        QFuture<TranscriptionResult> future = engine.transcribe(
            burstyAudio(40), options, [&](const QString &text, double fraction) { progress.append({text, fraction}); });
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
        const TranscriptionResult result = future.result();
        // The message is built conditionally because error() may be read only when there is no
        // value.
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(!result->text.isEmpty());
        QVERIFY(!result->segments.isEmpty());
        // The options name no language, so this comes from the model's side.
        QCOMPARE(result->language, u"ja"_s);
        for (const auto &segment : result->segments) {
            QVERIFY(segment.start >= 0 && segment.end <= 40 && segment.start <= segment.end);
            // U+2581 is the mark SentencePiece puts at the start of a word; it must be turned into
            // spacing before text reaches a segment.
            QVERIFY(!segment.text.contains(u"\u2581"_s));
        }
        QVERIFY(progress.size() >= 2);
        QVERIFY(!progress.first().first.isEmpty());
        // Progress carries all the text so far, not just the newest region's, so it has to grow.
        QVERIFY(progress.last().first.size() > progress.first().first.size());
        QCOMPARE(progress.last().second, 1.0);
    }

    void cancellingReturnsAtOnce()
    {
        auto engine = readyEngine(parakeetRepo);
        QVERIFY(engine && engine->isReady());
        // Atomic because the callback may run on another thread than the one polling here.
        std::atomic<int> regions = 0;
        TranscriptionOptions options;
        options.wordTimestamps = true;
        // Twenty minutes of speech: well over a hundred regions.
        QFuture<TranscriptionResult> future = engine->transcribe(burstyAudio(1200), options,
                                                                 [&](const QString &, double) { ++regions; });
        // Cancelling before the first region is done could hit a job that has not begun, which
        // would prove nothing about stopping one.
        QVERIFY(QTest::qWaitFor([&] { return regions.load() > 0; }, 60000));
        future.cancel();
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        const int atCancel = regions.load();
        QTest::qWait(300);
        QVERIFY(future.isCanceled());
        // The region in hand at the time of the cancel may still report, so one more call is
        // allowed, but a second would mean that decoding went on.
        QVERIFY2(regions.load() <= atCancel + 1, qPrintable(QString::number(regions.load() - atCancel)));
        // Shows that the job was cut short and had not simply run through its regions.
        QVERIFY(atCancel < 100);
    }

    void qwenLoadsAndTranscribes_data()
    {
        QTest::addColumn<SpokenLanguage>("language");
        QTest::newRow("detected language") << SpokenLanguage::autoDetect;
        QTest::newRow("forced language") << SpokenLanguage::cantonese;
    }
    void qwenLoadsAndTranscribes()
    {
        QFETCH(SpokenLanguage, language);
        auto engine = readyEngine(qwenRepo);
        QVERIFY(engine);
        QCOMPARE(engine->loadState(), LoadState::ready(qwenRepo));
        TranscriptionOptions options;
        options.language = language;
        options.vocabulary = {u"QELO"_s};
        int progressCalls = 0;
        QFuture<TranscriptionResult> future =
            engine->transcribe(burstyAudio(3), options, [&](const QString &, double) { ++progressCalls; });
        // A tiny random model never says it is done, so it writes up to its token limit: minutes on a busy machine.
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 480000));
        const TranscriptionResult result = future.result();
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // Random weights write random text; what matters is that it arrives whole and is reported.
        QCOMPARE(progressCalls, 1);
        // Empty text is a valid outcome, but then there must be no segments, and the other way
        // round.
        QCOMPARE(result->segments.isEmpty(), result->text.isEmpty());
        // Only the forced row has a known answer; in the other, random output may name any
        // language or none.
        if (language == SpokenLanguage::cantonese)
            QCOMPARE(result->language, u"yue"_s);
    }

    void qwenCancellingReturnsAtOnce()
    {
        auto engine = readyEngine(qwenRepo);
        QVERIFY(engine && engine->isReady());
        // Ten minutes of dictation go to the model in one piece, with thousands of tokens allowed.
        QFuture<TranscriptionResult> future = engine->transcribe(burstyAudio(600), {});
        // A single region reports nothing until it is done, so there is no count to wait for. The
        // pause lets decoding begin, and the cancel then has to take effect inside the region, not
        // between two.
        QTest::qWait(500);
        future.cancel();
        QVERIFY(QTest::qWaitFor([&] { return future.isFinished(); }, 30000));
        QVERIFY(future.isCanceled());
    }

    // Qt Test calls this before init, when there is no hub yet, so the rows only carry bytes and
    // the test puts them on the hub. Each row spoils one file and leaves the rest of its
    // repository intact.
    void brokenModelsFailClearly_data()
    {
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("corrupt network") << parakeetRepo << u"model.onnx"_s << QByteArray("this is not a network");
        QTest::newRow("corrupt language model") << qwenRepo << qwenModel << QByteArray("GGUF but not really");
        // Keeps a genuine beginning and loses the rest, so a look at the first bytes alone would
        // not find it broken.
        QTest::newRow("truncated projector")
            << qwenRepo << qwenProjector << readAll(fixture(u"qwen3asr"_s, qwenProjector)).left(5000);
        // Well formed, but with two entries only, so the mismatch shows only against the network
        // it is paired with. The next row has a line without an id.
        QTest::newRow("tokens of another model") << parakeetRepo << u"tokens.txt"_s << QByteArray("<unk> 0\n<blk> 1\n");
        QTest::newRow("garbled tokens") << parakeetRepo << u"tokens.txt"_s << QByteArray("piece\n");
    }
    void brokenModelsFailClearly()
    {
        QFETCH(QString, repository);
        QFETCH(QString, broken);
        QFETCH(QByteArray, content);
        // init has already added a good file under this name, and this one must take its place.
        m_hub->addFile(repository, broken, file(content));
        auto engine = readyEngine(repository);
        QVERIFY(engine);
        QCOMPARE(engine->loadState().kind, LoadState::Kind::failed);
        // Only the fixed start of the message is checked; the detail after it may vary.
        QVERIFY2(engine->loadState().text.startsWith(u"無法載入語音模型："_s), qPrintable(engine->loadState().text));
        QVERIFY(!engine->isReady());
    }
};

QTEST_MAIN(tst_LocalSpeechModels)
#include "tst_LocalSpeechModels.moc"
