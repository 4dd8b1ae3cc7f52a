/*
 * Recognises speech with a CTC network run by ONNX Runtime. open finds the model and its token
 * list, checks that they fit together and reads the feature settings from the metadata. decode
 * then computes log mel features, runs the network, reduces the scores to token emissions with
 * greedyPath and lets assemble build the text and timed sentences. The last token id serves as the
 * CTC blank throughout.
 */
#include "speech/ParakeetRecognizer.h"

#include "common/ProcessorBudget.h"
#include "speech/LogMelFeatures.h"

#include <onnxruntime_cxx_api.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace qelo::speech {

namespace {

// Must match LogMelFeatures::frameShift: 160 samples at 16 kHz are 0.01 s.
constexpr double frameSeconds = 0.01;

Ort::Env &environment()
{
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "qelo-ctc");
    return env;
}

QString failure(const QString &detail)
{
    return QCoreApplication::translate("ParakeetRecognizer", "無法載入語音模型：%1").arg(detail);
}

// Prefers the int8 model when both known names exist. Otherwise a lone .onnx file is taken
// whatever its name; with several, the choice would be a guess, so the result is empty and open
// fails.
QString modelFile(const QDir &folder)
{
    for (const char *name : {"model.int8.onnx", "model.onnx"}) {
        if (folder.exists(QString::fromLatin1(name)))
            return folder.filePath(QString::fromLatin1(name));
    }
    const QStringList models = folder.entryList({QStringLiteral("*.onnx")}, QDir::Files);
    return models.size() == 1 ? folder.filePath(models.first()) : QString();
}

// "tokens.txt": one "<piece> <id>" per line.
std::expected<QStringList, QString> readPieces(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QCoreApplication::translate("ParakeetRecognizer", "找不到 tokens.txt。"));
    QStringList pieces;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        // Splits at the last space, so a piece may contain spaces itself. A line without a space,
        // or with nothing before it, is rejected as malformed.
        const qsizetype space = line.lastIndexOf(u' ');
        bool ok = false;
        const int id = space > 0 ? line.mid(space + 1).toInt(&ok) : -1;
        // The upper limit keeps one bad line from growing the list to an enormous size.
        if (!ok || id < 0 || id > 1'000'000)
            return std::unexpected(QCoreApplication::translate("ParakeetRecognizer", "tokens.txt 格式不正確。"));
        // Ids may come in any order. The list ends up as long as the highest id plus one, ids that
        // are left out stay empty strings, and a repeated id takes its last piece.
        if (pieces.size() <= id)
            pieces.resize(id + 1);
        pieces[id] = line.left(space);
    }
    return pieces;
}

// Gives none both for a missing key and for a value that is not an integer, so callers can fall
// back with value_or.
std::optional<int> metadataNumber(const Ort::ModelMetadata &metadata, const char *key)
{
    Ort::AllocatorWithDefaultOptions allocator;
    const auto value = metadata.LookupCustomMetadataMapAllocated(key, allocator);
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int number = QString::fromUtf8(value.get()).toInt(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

bool endsSentence(const QString &piece)
{
    static const QString marks = QStringLiteral("。！？.!?");
    return !piece.isEmpty() && marks.contains(piece.back());
}

} // namespace

ParakeetRecognizer::~ParakeetRecognizer() = default;

std::expected<std::shared_ptr<SpeechRecognizer>, QString> ParakeetRecognizer::open(const QString &folder)
{
    const QDir dir(folder);
    const QString model = modelFile(dir);
    if (model.isEmpty())
        return std::unexpected(failure(QCoreApplication::translate("ParakeetRecognizer", "找不到模型檔。")));
    // Read before the network is loaded, so a missing or malformed list fails without the cost of
    // creating a session.
    auto pieces = readPieces(dir.filePath(QStringLiteral("tokens.txt")));
    if (!pieces)
        return std::unexpected(failure(pieces.error()));

    std::shared_ptr<ParakeetRecognizer> recognizer(new ParakeetRecognizer);
    try {
        Ort::SessionOptions options;
        // ONNX Runtime's threads are left where the scheduler puts them: unlike ggml's OpenMP workers they do not
        // pile up on one processor, and kept on cores of their own they were slower. Measured with
        // bench_local_speech's underLoad (a random-weight CTC model of twelve 512-wide layers, 10 s of audio, load
        // 35-44 from other builds), seconds, 6 threads not placed against placed: beside one busy process a core
        // 0.27 against 0.60 (each busy process in a session of its own) and 0.77 against 1.13 (in this process's
        // session); beside two, 0.62 against 0.95 and 1.98 against 1.74. Two threads were no faster than six.
        options.SetIntraOpNumThreads(common::ProcessorBudget::shared().threadsForOneRun());
        options.SetInterOpNumThreads(1);
        // Threads that wait sleep at once instead of spinning, which a desktop busy with other work pays for.
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        options.AddConfigEntry("session.inter_op.allow_spinning", "0");
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        recognizer->m_session = std::make_unique<Ort::Session>(environment(), QFile::encodeName(model).constData(),
                                                               options);
        const Ort::Session &session = *recognizer->m_session;
        if (session.GetInputCount() != 2 || session.GetOutputCount() < 1)
            return std::unexpected(failure(QStringLiteral("unexpected inputs or outputs")));
        Ort::AllocatorWithDefaultOptions allocator;
        // The features come first, then their length, whatever order the export declares them in.
        const bool lengthFirst = session.GetInputTypeInfo(0).GetTensorTypeAndShapeInfo().GetElementType()
                                 == ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64;
        // With the length declared first, the names are stored in the order 1, 0. decode can then
        // pass features and length in a fixed order, because ONNX Runtime matches inputs by name.
        for (size_t i : {lengthFirst ? 1 : 0, lengthFirst ? 0 : 1})
            recognizer->m_inputNames.emplace_back(session.GetInputNameAllocated(i, allocator).get());
        recognizer->m_outputName = session.GetOutputNameAllocated(0, allocator).get();
        const Ort::ModelMetadata metadata = session.GetModelMetadata();
        const int vocabulary = metadataNumber(metadata, "vocab_size").value_or(int(pieces->size()));
        // Token ids index the list directly, so a list of another size would put wrong text to the
        // scores. Without "vocab_size" this comparison holds trivially, and the shape check in
        // decode does the work.
        if (vocabulary != pieces->size())
            return std::unexpected(failure(QStringLiteral("tokens.txt does not match the model's vocabulary")));
        // The factor is the number of feature frames behind one output step. The lower limit of 1
        // keeps step times from becoming zero or negative.
        recognizer->m_subsampling = std::max(1, metadataNumber(metadata, "subsampling_factor").value_or(8));
        recognizer->m_bins = std::max(1, metadataNumber(metadata, "feat_dim").value_or(80));
    } catch (const Ort::Exception &error) {
        return std::unexpected(failure(QString::fromUtf8(error.what())));
    }
    recognizer->m_pieces = std::move(*pieces);
    // Has to follow the metadata, since the number of mel bands comes from there.
    recognizer->m_features = std::make_unique<LogMelFeatures>(recognizer->m_bins);
    return recognizer;
}

std::expected<RecognizerOutput, QString> ParakeetRecognizer::decode(std::span<const float> audio,
                                                                    const DecodeParameters &, std::stop_token stop)
{
    std::vector<float> features;
    {
        // The feature buffers are shared between calls. The lock ends before the network runs, so
        // parallel decodes wait for each other only during this step.
        const std::lock_guard lock(m_featuresMutex);
        features = m_features->compute(audio);
    }
    const int frames = LogMelFeatures::frameCount(audio.size());
    try {
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // A batch of one, then bands, then frames, which is the band-by-band order compute writes.
        const std::array<int64_t, 3> featureShape = {1, m_bins, frames};
        std::array<int64_t, 1> length = {frames};
        const std::array<int64_t, 1> lengthShape = {1};
        // Both tensors point into features and length without copying, so these must outlive Run.
        std::array<Ort::Value, 2> inputs = {
            Ort::Value::CreateTensor<float>(memory, features.data(), features.size(), featureShape.data(), 3),
            Ort::Value::CreateTensor<int64_t>(memory, length.data(), 1, lengthShape.data(), 1)};
        const std::array<const char *, 2> inputNames = {m_inputNames[0].c_str(), m_inputNames[1].c_str()};
        const char *outputName = m_outputName.c_str();

        Ort::RunOptions runOptions;
        // Ends a running inference from the thread that requests the stop, and fires at once if
        // the stop came earlier. Declared after runOptions, it is destroyed first, so the callback
        // cannot reach a dead object.
        std::stop_callback terminate(stop, [&runOptions] { runOptions.SetTerminate(); });
        auto outputs = m_session->Run(runOptions, inputNames.data(), inputs.data(), 2, &outputName, 1);
        const auto shape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
        // The axes are batch, steps and vocabulary. The last one must equal the token list,
        // because greedyPath yields ids up to that size.
        if (shape.size() != 3 || shape[2] != m_pieces.size())
            return std::unexpected(QStringLiteral("unexpected output shape"));
        const int steps = int(shape[1]);
        const int vocabulary = int(shape[2]);
        const std::span<const float> scores(outputs[0].GetTensorData<float>(), size_t(steps) * vocabulary);
        // With the default factor of 8, one step lasts 8 × 0.01 = 0.08 s.
        return assemble(greedyPath(scores, steps, vocabulary, vocabulary - 1), m_pieces,
                        m_subsampling * frameSeconds);
    } catch (const Ort::Exception &error) {
        // A terminated run arrives here as an exception. It is returned as an empty result, not an
        // error, so the caller has to check its stop token to tell it from silence.
        if (stop.stop_requested())
            return RecognizerOutput{};
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

// Takes the best token of each step, then drops blanks and direct repeats. With blank 9, the best
// tokens 4 4 9 4 7 give token 4 at step 0, token 4 at step 3 and token 7 at step 4.
std::vector<ParakeetRecognizer::Emission> ParakeetRecognizer::greedyPath(std::span<const float> scores, int steps,
                                                                         int vocabulary, int blank)
{
    std::vector<Emission> emissions;
    // Starting from blank lets a token in the very first step count as new.
    int previous = blank;
    for (int step = 0; step < steps; ++step) {
        const auto row = scores.subspan(size_t(step) * vocabulary, size_t(vocabulary));
        const int best = int(std::ranges::max_element(row) - row.begin());
        if (best != blank && best != previous)
            emissions.push_back({best, step});
        // Updated for blanks too; that is how a blank between two equal tokens makes the second
        // one count.
        previous = best;
    }
    return emissions;
}

RecognizerOutput ParakeetRecognizer::assemble(const std::vector<Emission> &emissions, const QStringList &pieces,
                                              double stepSeconds)
{
    static const QString wordStart = QStringLiteral("\u2581");
    RecognizerOutput output;
    QString sentence;
    double sentenceStart = 0;
    double sentenceEnd = 0;
    const auto closeSentence = [&] {
        if (!sentence.trimmed().isEmpty()) {
            output.items.append({{QStringLiteral("text"), sentence.trimmed()},
                                 {QStringLiteral("start"), sentenceStart},
                                 {QStringLiteral("end"), sentenceEnd}});
        }
        sentence.clear();
    };
    for (const Emission &emission : emissions) {
        // The mark U+2581 stands for the start of a word and becomes a space; the trims remove the
        // one at the front. An id outside the list gives an empty piece.
        const QString piece = QString(pieces.value(emission.token)).replace(wordStart, QStringLiteral(" "));
        if (sentence.isEmpty())
            sentenceStart = emission.step * stepSeconds;
        sentence += piece;
        output.text += piece;
        // One step past the last emission, so the sentence has a length even with a single token.
        sentenceEnd = (emission.step + 1) * stepSeconds;
        if (endsSentence(piece))
            closeSentence();
    }
    // Speech that ends without a sentence mark still has to become an item; after a closed
    // sentence this adds nothing.
    closeSentence();
    output.text = output.text.trimmed();
    return output;
}

} // namespace qelo::speech
