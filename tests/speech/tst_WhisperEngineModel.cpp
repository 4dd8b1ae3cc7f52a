#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"

#include "RandomWhisperModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

// One compute thread: the test machine runs many things at once, and ggml's threads wait for each other
// at every operation.
std::shared_ptr<WhisperRecognizerFactory> singleThreaded()
{
    return std::make_shared<WhisperCppRecognizerFactory>(1);
}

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

    void cancellingReturnsAtOnce()
    {
        WhisperEngine engine(singleThreaded());
        loadInto(engine, m_model);
        QList<float> longSpeech;
        while (longSpeech.size() < 90 * 16000)
            longSpeech += m_speech;
        auto future = engine.transcribe(longSpeech, {});
        QTest::qWait(300);
        QElapsedTimer timer;
        timer.start();
        future.cancel();
        future.waitForFinished();
        QVERIFY(future.isCanceled());
        QCOMPARE(future.resultCount(), 0);
        qInfo("cancelled after %lld ms", timer.elapsed());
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
