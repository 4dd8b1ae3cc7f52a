/*
 * Runs one synthesised two-voice recording through TranscriptionQueue, once with each of two
 * recognition engines, and checks the stages, the progress bar and the stored transcript.
 * initTestCase has to succeed first: it writes the models and the speech, fills a loopback hub
 * with the model files and points HF_ENDPOINT at that hub. Each data row then loads an engine,
 * waits until it is ready, puts it into the job services beside the diarizer and the text
 * processor, and queues the file. The rows share the two temporary folders and the hub, while the
 * store, settings and queue are built anew for each.
 */
#include "JobFixture.h"

#include "LoopbackHub.h"
#include "audio/AudioDecoder.h"
#include "RandomWhisperModel.h"

#include "speech/LocalSpeechEngine.h"
#include "speech/SpeakerDiarizer.h"
#include "speech/WhisperCppRecognizer.h"
#include "speech/WhisperEngine.h"
#include "text/TextProcessor.h"

#include <QProcess>
#include <QThreadPool>

#include <cstring>

using namespace jobfixture;
using namespace Qt::StringLiterals;
using qelo::jobs::TranscriptionQueue;
using qelo::speech::LoadState;
using qelo::speech::SpeakerDiarizer;
using qelo::store::TranscriptKind;
using Stage = TranscriptionJob::Stage;

namespace {

// The hub entries, the download and the load all use this one id, so they cannot drift apart.
const QString qwenRepo = u"test/Qwen3-ASR-tiny"_s;

// Blocks for up to two minutes. A program that cannot be started or runs out of time makes
// waitForFinished return false, and the QProcess destructor then kills what still runs. The exit
// status is tested before the code because the code means nothing after a crash.
bool runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// An unreadable file gives the same empty array as an empty one, so callers cannot tell the two
// apart.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two synthetic voices taking turns, written as a 16 kHz mono WAV by espeak-ng and sox.
bool writeTwoVoices(const QString &folder, const QString &wav)
{
    const QStringList lines = {
        u"Good morning everyone, let us begin with the quarterly numbers and the budget."_s,
        u"Thank you. The numbers look better than last year, mostly because of the new customers."_s,
        u"That is good news. What about the costs of the new office and the extra staff?"_s,
    };
    QStringList parts;
    for (int i = 0; i < lines.size(); ++i) {
        const QString part = QDir(folder).filePath(u"part%1.wav"_s.arg(i));
        const QStringList voice = i % 2 == 0 ? QStringList{u"-v"_s, u"en-us+m3"_s, u"-p"_s, u"25"_s}
                                             : QStringList{u"-v"_s, u"en-gb+f4"_s, u"-p"_s, u"85"_s};
        if (!runProgram(u"espeak-ng"_s, voice + QStringList{u"-w"_s, part, lines[i]}))
            return false;
        parts << part;
    }
    // Given several inputs, sox joins them in order. The format options stand just before the last
    // name, so they apply to the output and not to the parts.
    return runProgram(u"sox"_s, parts + QStringList{u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, wav});
}

} // namespace

// The whole road of a file with the real decoder, the real engines on tiny random-weight models this test
// writes, the real diarizer on its tiny networks, and the real text pipeline: what is recognised is gibberish,
// but every step is the one the program takes.
class tst_JobEngines : public QObject
{
    Q_OBJECT

    QTemporaryDir m_fixtures;
    // Kept apart from m_fixtures and empty at the start, so the files the setup writes are not
    // already lying in the folder given to the engine and the diarizer.
    QTemporaryDir m_models;
    // Held until the test object goes, because downloads happen inside the test rows, after setup
    // has returned.
    std::unique_ptr<LoopbackHub> m_hub;
    QString m_whisperModel;
    QString m_speech;

private slots:
    // Qt Test runs this once before the rows, and a failed check here keeps them from running. The
    // model files must be written before the hub is filled, as their bytes are read at that
    // moment.
    void initTestCase()
    {
        m_whisperModel = m_fixtures.filePath(u"ggml-random.bin"_s);
        QVERIFY(writeRandomWhisperModel(m_whisperModel, WhisperDimensions{}));
        QVERIFY(runProgram(u"python3"_s, {QStringLiteral(QELO_LOCAL_SPEECH_MODEL_SCRIPT), u"qwen3asr"_s,
                                          m_fixtures.filePath(u"qwen3asr"_s)}));
        QVERIFY(runProgram(u"python3"_s, {QStringLiteral(QELO_DIARIZATION_MODEL_SCRIPT), m_fixtures.path()}));
        m_speech = m_fixtures.filePath(u"meeting.wav"_s);
        QVERIFY2(writeTwoVoices(m_fixtures.path(), m_speech), "espeak-ng and sox must be installed");

        m_hub = std::make_unique<LoopbackHub>();
        // The variable holds for the whole process, so it is set before an engine or a diarizer
        // exists.
        qputenv("HF_ENDPOINT", m_hub->url().toString().toUtf8());
        for (const QString &name : {u"Qwen3-ASR-tiny-Q8_0.gguf"_s, u"mmproj-Qwen3-ASR-tiny-Q8_0.gguf"_s})
            m_hub->addFile(qwenRepo, name, {readFile(QDir(m_fixtures.filePath(u"qwen3asr"_s)).filePath(name))});
        // Repository and file names come from the diarizer's own constants, while the content is
        // the tiny network: the hub answers to the real names with small files.
        m_hub->addFile(QString::fromLatin1(SpeakerDiarizer::segmentationModel.repository),
                       QString::fromLatin1(SpeakerDiarizer::segmentationModel.file),
                       {readFile(m_fixtures.filePath(u"segmentation.onnx"_s))});
        m_hub->addFile(QString::fromLatin1(SpeakerDiarizer::embeddingModel.repository),
                       QString::fromLatin1(SpeakerDiarizer::embeddingModel.file),
                       {readFile(m_fixtures.filePath(u"embedding.onnx"_s))});
    }

    // Work left on the global pool must end before the members are destroyed, since that removes
    // the temporary folders and the hub.
    void cleanupTestCase() { QThreadPool::globalInstance()->waitForDone(); }

    void meetingFileThroughTheWholeRoad_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("Whisper") << u"whisper"_s;
        QTest::newRow("Qwen3-ASR") << u"qwen3asr"_s;
    }
    void meetingFileThroughTheWholeRoad()
    {
        QFETCH(QString, family);
        // Declared ahead of the fixture, the diarizer and the queue, hence destroyed after them.
        // The services hand out a bare pointer to it, which must stay valid as long as the queue
        // lives.
        std::unique_ptr<qelo::speech::SpeechTranscriber> engine;
        if (family == u"whisper"_s) {
            auto whisper = std::make_unique<qelo::speech::WhisperEngine>(
                std::make_shared<qelo::speech::WhisperCppRecognizerFactory>(2));
            whisper->loadModel(u"tiny"_s, m_whisperModel);
            // Waits for loading to end, not for success: a failed load stops the wait at once and
            // is reported by the comparison below instead of by a timeout.
            QVERIFY(QTest::qWaitFor([&] { return whisper->loadState().kind != LoadState::Kind::loading; }, 60000));
            QCOMPARE(whisper->loadState().kind, LoadState::Kind::ready);
            engine = std::move(whisper);
        } else {
            auto local = std::make_unique<qelo::speech::LocalSpeechEngine>(m_models.path());
            local->startDownload(qwenRepo);
            // The load needs the files on disk, so it must not start earlier. An empty list says
            // only that no download is running; whether the files are usable shows in the load
            // state.
            QVERIFY(QTest::qWaitFor([&] { return local->downloading().isEmpty(); }, 60000));
            local->loadModel(qwenRepo);
            QVERIFY(QTest::qWaitFor([&] { return local->loadState().kind != LoadState::Kind::loading; }, 60000));
            QCOMPARE(local->loadState().kind, LoadState::Kind::ready);
            engine = std::move(local);
        }

        Fixture fixture;
        SpeakerDiarizer diarizer(m_models.path());
        qelo::text::Translator translator;
        qelo::text::TextSettings textSettings;
        textSettings.chineseScript = qelo::llm::ChineseScript::traditionalHK;
        // The language-model provider is a null pointer and both lists are empty, so the text
        // steps run without a model, extra words or replacements.
        const qelo::text::TextProcessor processor(
            {[textSettings] { return textSettings; }, [] { return std::shared_ptr<qelo::llm::LLMProvider>(); },
             [] { return QStringList(); }, [] { return QList<qelo::text::Replacement>(); }},
            translator);

        // Starts from the fixture's services and replaces three of them. This has to be finished
        // before the queue is built from the object.
        qelo::jobs::JobServices services = fixture.services();
        services.readyTranscriber = [&](qelo::app::SpokenLanguage) {
            return QtFuture::makeReadyValueFuture(engine.get());
        };
        services.identifySpeakers = [&](Segments segments, QList<float> samples, std::optional<int> count,
                                        std::function<void(double)> progress, std::stop_token stop) {
            return diarizer.diarize(std::move(segments), std::move(samples), count, std::move(progress), stop);
        };
        services.processSegments = [&](Segments segments, const std::optional<QString> &language, bool translate,
                                       const std::function<void(const QString &)> &progress, std::stop_token stop) {
            return processor.processSegments(std::move(segments), language, translate, progress, stop);
        };
        fixture.settings->setSpokenLanguage(qelo::app::SpokenLanguage::english);
        TranscriptionQueue queue(services);
        // Repeats are folded, since jobChanged also fires while a stage goes on: transcribing,
        // transcribing, speakers is kept as transcribing, speakers.
        QList<Stage::Kind> kinds;
        QList<double> recognitionBar; // the job's bar while its speech is recognised
        connect(&queue, &TranscriptionQueue::jobChanged, this, [&](int row) {
            const TranscriptionJob &changed = queue.jobs().at(row);
            const Stage::Kind kind = changed.stage.kind;
            if (kinds.isEmpty() || kinds.last() != kind)
                kinds << kind;
            // A job without a progress value is noted as -1, which fails the checks below: as the
            // first entry it is under 0.1, and later it breaks the rising order.
            if (kind == Stage::Kind::transcribing)
                recognitionBar << changed.progress().value_or(-1);
        });

        TranscriptionJob job;
        job.url = QUrl::fromLocalFile(m_speech);
        job.name = u"meeting.wav"_s;
        job.kind = TranscriptKind::meeting;
        job.identifySpeakers = true;
        job.speakerCount = 2;
        queue.append(job);
        const auto stage = waitFinished(queue, job.id, 300000);
        QVERIFY(stage);
        QVERIFY2(stage->kind == Stage::Kind::done, qPrintable(stage->message));

        auto *transcript = fixture.store->transcript(stage->transcript);
        QVERIFY(transcript);
        // The expected length comes from decoding the source again: samples divided by 16000 per
        // second, so 160000 samples would be 10 seconds.
        const auto decoded = qelo::audio::AudioDecoder::decode(m_speech);
        QCOMPARE(transcript->duration(), double(decoded->size()) / 16000);
        QCOMPARE(transcript->kind(), TranscriptKind::meeting);
        const Segments segments = transcript->segments();
        qInfo("%s: %lld segments, stages %s", qPrintable(family), qlonglong(segments.size()),
              qPrintable(QString::number(kinds.size())));
        QVERIFY2(!segments.isEmpty(), "the random model recognised nothing");
        QVERIFY(kinds.contains(Stage::Kind::speakers));
        // The bar moves through the recognising stage and reaches its end there, whatever the model found.
        QVERIFY(std::ranges::is_sorted(recognitionBar));
        QVERIFY(!recognitionBar.isEmpty() && recognitionBar.first() >= 0.1);
        QCOMPARE(recognitionBar.last(), 0.8);
        QStringList texts;
        for (const auto &segment : segments) {
            texts << segment.text;
            // Equal times are allowed, so a segment may have no length.
            QVERIFY(segment.start <= segment.end);
            QVERIFY2(segment.speaker && segment.speaker->startsWith(u'S'), "a segment without a speaker");
        }
        // Word timings are demanded of the Whisper row alone.
        if (family == u"whisper"_s)
            QVERIFY(std::ranges::all_of(segments, [](const auto &segment) { return segment.words.has_value(); }));
        QCOMPARE(transcript->rawText(), texts.join(u'\n'));
        QVERIFY(!transcript->speakerIDs().isEmpty());
        // A missing name becomes "-", a file that is not there. An empty name would give the
        // folder itself, which exists, and the check would pass wrongly.
        QVERIFY(QFileInfo::exists(QDir(fixture.recordings()).filePath(transcript->audioFileName().value_or(u"-"_s))));
    }
};

// No window system is needed, but there is still an application object and event loop for the
// signals and waits. The .moc include supplies the meta-object of a class declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_JobEngines)
#include "tst_JobEngines.moc"
