/*
 * Runs Whisper models off the calling thread: loading, recognition and the release of models are
 * jobs on Qt's global thread pool. A load sends its outcome back as a queued call that changes the
 * engine's state, while a transcription answers through a promise and never touches the engine
 * again. Each load and unload raises a generation number, so a load overtaken by a later request
 * is dropped when it arrives. A running transcription shares ownership of its recognizer, so
 * unloading or destroying the engine does not take the model from under it.
 */
#include "speech/WhisperEngine.h"

#include "common/CanonicalFormat.h"
#include "common/CjkText.h"
#include "common/Mailbox.h"
#include "speech/WhisperCppRecognizer.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace qelo::speech {

namespace {

constexpr double longRecordingSeconds = 30.0;
constexpr int longRecordingWorkers = 4;
// The two limits cut opposite ends: of 70 terms the last 10 are dropped, and if the remaining 60
// encode to 260 tokens, the first 60 tokens go.
constexpr qsizetype promptTermLimit = 60;
constexpr qsizetype promptTokenLimit = 200;

// Turns the recognizer's reports into the caller's: the texts of all segments found so far, concatenated as the
// recognizer gives them, and a fraction that never goes back. The fraction is the larger of the recognizer's own
// (which moves inside a window, before its segments are done) and the end of the last segment found.
class ProgressRelay
{
public:
    ProgressRelay(TranscriptionProgress progress, double duration)
        : m_progress(std::move(progress))
        , m_duration(duration)
    {
    }

    void operator()(const QList<RecognizedSegment> &segments, double fractionDone)
    {
        double fraction = std::clamp(fractionDone, 0.0, 1.0);
        // With a last segment ending at 45 s of a 60 s recording, the fraction is 0.75 even if the
        // recognizer reports 0.6. The inner minimum holds an end past the recording at 1.
        if (!segments.isEmpty())
            fraction = std::max(fraction, std::min(double(segments.last().end) / m_duration, 1.0));
        QString text;
        for (const RecognizedSegment &segment : segments)
            text += segment.text;
        // A report is dropped only when it brings neither new text nor a higher fraction; changed
        // text with a lower fraction still goes out, with the old fraction.
        if (text == m_text && fraction <= m_fraction)
            return;
        m_text = text;
        m_fraction = std::max(m_fraction, fraction);
        m_progress(m_text, m_fraction);
    }

private:
    TranscriptionProgress m_progress;
    double m_duration;
    // What the caller was last told. It needs no lock, because the recognizer makes its reports
    // one at a time.
    QString m_text;
    double m_fraction = 0;
};

} // namespace

DecodingOptions decodingOptionsFor(const TranscriptionOptions &options, double durationSeconds)
{
    DecodingOptions decoding;
    decoding.translate = options.translate;
    decoding.language = languageCode(options.language);
    decoding.detectLanguage = options.language == SpokenLanguage::autoDetect;
    decoding.wordTimestamps = options.wordTimestamps;
    // The comparison is strict: exactly 30 s is decoded without workers, anything longer gets four
    // workers and chunking by voice activity.
    if (durationSeconds > longRecordingSeconds) {
        decoding.concurrentWorkers = longRecordingWorkers;
        decoding.chunkByVoiceActivity = true;
    }
    return decoding;
}

std::optional<QList<int>> vocabularyPromptTokens(const QStringList &terms, const WhisperRecognizer &recognizer)
{
    if (terms.isEmpty() || !recognizer.hasTokenizer())
        return std::nullopt;
    // Whisper's vocabulary has separate tokens for words that follow a space, so the leading space
    // lets the first term encode like those after a comma.
    const QString text = u' ' + terms.mid(0, promptTermLimit).join(QStringLiteral(", "));
    const int firstSpecial = recognizer.firstSpecialToken();
    QList<int> tokens;
    for (const int token : recognizer.encode(text)) {
        // Whisper numbers its special tokens after the ordinary ones, so comparing ids is enough.
        // If nothing ordinary remains, the result is an empty list, not none.
        if (token < firstSpecial)
            tokens.append(token);
    }
    if (tokens.size() > promptTokenLimit)
        tokens = tokens.mid(tokens.size() - promptTokenLimit);
    return tokens;
}

TranscriptionOutput segmentsFromResults(const QList<RecognitionResult> &results)
{
    TranscriptionOutput output;
    for (const RecognitionResult &result : results) {
        for (const RecognizedSegment &recognized : result.segments) {
            const QString text = stripSpecialTokens(recognized.text);
            if (text.isEmpty())
                continue;
            store::TranscriptSegment segment = store::TranscriptSegment::make(recognized.start, recognized.end, text);
            // Missing word times stay missing in the stored segment, which keeps them distinct
            // from an empty list of words.
            if (recognized.words) {
                QList<store::TranscriptWord> words;
                for (const RecognizedWord &word : *recognized.words)
                    words.append({stripSpecialTokens(word.text), double(word.start), double(word.end)});
                segment.words = words;
            }
            output.segments.append(segment);
        }
    }
    // Several results are flattened into one list, so their segments need ordering by time; the
    // stable sort keeps segments with equal starts in the order found. The full text is joined
    // afterwards and so follows the same order.
    std::stable_sort(output.segments.begin(), output.segments.end(),
                     [](const auto &a, const auto &b) { return a.start < b.start; });
    for (const store::TranscriptSegment &segment : std::as_const(output.segments))
        output.text = common::joinCueText(output.text, segment.text);
    if (!results.isEmpty())
        output.language = results.first().language;
    return output;
}

WhisperEngine::WhisperEngine(std::shared_ptr<WhisperRecognizerFactory> factory, QObject *parent)
    : QObject(parent)
    , m_factory(factory ? std::move(factory) : std::make_shared<WhisperCppRecognizerFactory>())
{
}

WhisperEngine::~WhisperEngine()
{
    releaseInBackground(std::move(m_recognizer));
}

void WhisperEngine::setLoadState(LoadState state)
{
    if (m_loadState == state)
        return;
    m_loadState = std::move(state);
    emit loadStateChanged();
}

void WhisperEngine::releaseInBackground(std::shared_ptr<WhisperRecognizer> recognizer)
{
    // This drops one reference only. If a transcription still holds the recognizer, the model is
    // freed when that one lets go.
    if (recognizer)
        QThreadPool::globalInstance()->start([recognizer = std::move(recognizer)]() mutable { recognizer.reset(); });
}

void WhisperEngine::loadModel(const QString &name, const QString &modelFile)
{
    // Only the name is compared, so a different file under a ready name is ignored. The same name
    // may be requested again while loading or after a failure.
    if (m_loadState == LoadState::ready(name))
        return;
    const quint64 generation = ++m_loadGeneration;
    setLoadState(LoadState::loading(name));
    // Moving the recognizer out leaves the engine without a model at once, before the worker has
    // started.
    QThreadPool::globalInstance()->start([self = QPointer(this), mailbox = makeMailbox(), factory = m_factory,
                                          previous = std::move(m_recognizer), name, modelFile, generation]() mutable {
        // The old model goes before the new one is created, so both do not fill memory together
        // unless a transcription still uses the old one.
        previous.reset();
        auto created = factory->create(modelFile);
        QMetaObject::invokeMethod(
            mailbox.get(),
            [self, mailbox, created = std::move(created), name, generation]() mutable {
                // If A is requested as generation 1 and B as 2, A's late outcome carries 1 and is
                // discarded here together with its recognizer.
                if (!self || self->m_loadGeneration != generation)
                    return;
                if (!created) {
                    self->setLoadState(LoadState::failed(created.error()));
                    return;
                }
                // Set before the state changes, so a slot reacting to the signal can transcribe
                // right away.
                self->m_recognizer = std::move(*created);
                self->setLoadState(LoadState::ready(name));
            },
            Qt::QueuedConnection);
    });
}

void WhisperEngine::unloadModel()
{
    // Makes a load still under way count as outdated, or it would bring a model back after the
    // unload.
    ++m_loadGeneration;
    releaseInBackground(std::move(m_recognizer));
    setLoadState(LoadState::unloaded());
}

bool WhisperEngine::isReady() const
{
    return m_loadState.kind == LoadState::Kind::ready;
}

QFuture<TranscriptionResult> WhisperEngine::transcribe(QList<float> samples, const TranscriptionOptions &options,
                                                       TranscriptionProgress progress)
{
    // Comes before the recognizer is dereferenced for the vocabulary prompt. A refusal is an
    // ordinary value in a finished future.
    if (const auto refused = admissionError(m_recognizer != nullptr, m_loadState.kind == LoadState::Kind::loading,
                                            std::span<const float>(samples.constData(), samples.size())))
        return QtFuture::makeReadyValueFuture(TranscriptionResult(std::unexpected(TranscriptionFailure::from(*refused))));

    const double duration = double(samples.size()) / common::kCanonicalSampleRate;
    DecodingOptions decoding = decodingOptionsFor(options, duration);
    if (auto prompt = vocabularyPromptTokens(options.vocabulary, *m_recognizer))
        decoding.promptTokens = std::move(*prompt);

    // QPromise cannot be copied; sharing it lets the job's lambda be copied.
    auto promise = std::make_shared<QPromise<TranscriptionResult>>();
    promise->start();
    QFuture<TranscriptionResult> future = promise->future();
    QThreadPool::globalInstance()->start([recognizer = m_recognizer, samples = std::move(samples), decoding,
                                          progress = std::move(progress), duration, promise] {
        // The caller hears of a cancellation as soon as the recognizer notices it, not after its clean-up.
        std::atomic<bool> finished = false;
        const auto isCancelled = [&] {
            if (!promise->isCanceled())
                return false;
            // Recognizer threads may ask at the same moment; the exchange lets just one of them
            // finish the promise.
            if (!finished.exchange(true))
                promise->finish();
            return true;
        };
        WhisperRecognizer::SegmentsFound segmentsFound;
        if (progress)
            segmentsFound = ProgressRelay(progress, duration);
        auto results = recognizer->transcribe(samples, decoding, segmentsFound, isCancelled);
        // Also catches a cancellation that came after the recognizer's last check, and keeps
        // partial results of an early return from being delivered.
        if (isCancelled())
            return;
        if (results)
            promise->addResult(TranscriptionResult(segmentsFromResults(*results)));
        else
            promise->addResult(TranscriptionResult(std::unexpected(TranscriptionFailure::engine(results.error()))));
        promise->finish();
    });
    return future;
}

} // namespace qelo::speech
