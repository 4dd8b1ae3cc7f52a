#include "speech/WhisperCppRecognizer.h"

#include "common/CanonicalFormat.h"
#include "common/PlacedThreads.h"
#include "common/ProcessorBudget.h"
#include "speech/GgmlRuntime.h"
#include "speech/SpeechSegmenter.h"
#include "speech/TopKSampling.h"

#include <whisper.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace qelo::speech {

namespace {

constexpr int sampleRate = common::kCanonicalSampleRate;

QString tr(const char *text)
{
    return QCoreApplication::translate("WhisperEngine", text);
}

// What one decoding run shares with whisper.cpp's callbacks.
struct RunContext
{
    const std::function<bool()> *isCancelled = nullptr;
    std::function<void(whisper_state *)> onNewSegments;
    // Told how far into the piece decoding has come, in seconds: the start of whisper.cpp's current 30 s window
    // plus the latest timestamp token decoded in it.
    std::function<void(float)> onReached;
    float pieceSeconds = 0;
    float windowStart = 0;
    whisper_token firstTimestamp = 0;
    TopKSampling sampling;
    // Where this run's compute threads are kept; the calling thread joins them when the first window starts.
    common::PlacedThreads *placement = nullptr;
};

bool abortRequested(void *data)
{
    const auto *run = static_cast<RunContext *>(data);
    return (*run->isCancelled)();
}

bool encoderMayBegin(whisper_context *, whisper_state *, void *data)
{
    return !abortRequested(data);
}

void newSegments(whisper_context *, whisper_state *state, int, void *data)
{
    auto *run = static_cast<RunContext *>(data);
    if (run->onNewSegments)
        run->onNewSegments(state);
}

// whisper.cpp calls this as each window starts, with how far through the piece it is, in percent.
void windowStarts(whisper_context *, whisper_state *, int percent, void *data)
{
    auto *run = static_cast<RunContext *>(data);
    if (run->placement)
        run->placement->placeCallingThread();
    run->sampling.windowStarts();
    run->windowStart = run->pieceSeconds * float(std::clamp(percent, 0, 100)) / 100.0f;
    if (run->onReached)
        run->onReached(run->windowStart);
}

// Called before each token is chosen, with the tokens of the window so far. At a raised temperature only the
// likeliest tokens stay in the draw. A timestamp token among those so far tells how far into the window the text
// has come (each step is 20 ms).
void tokenDecoded(whisper_context *context, whisper_state *, const whisper_token_data *tokens, int count,
                  float *logits, void *data)
{
    auto *run = static_cast<RunContext *>(data);
    run->sampling.filter(count, std::span(logits, size_t(whisper_n_vocab(context))));
    if (!run->onReached)
        return;
    for (int i = count - 1; i >= 0; --i) {
        if (tokens[i].id >= run->firstTimestamp) {
            run->onReached(run->windowStart + 0.02f * float(tokens[i].id - run->firstTimestamp));
            return;
        }
    }
}

// The span of recording one piece of audio covers; every time whisper.cpp gives is kept inside it.
struct PieceTimes
{
    float offset = 0;
    float end = 0;

    float at(int64_t centiseconds) const { return timeInPiece(offset, end, centiseconds); }
};

} // namespace

float timeInPiece(float offset, float end, int64_t centiseconds)
{
    const float time = offset + float(centiseconds) / 100.0f;
    return std::isfinite(time) ? std::clamp(time, offset, std::max(offset, end)) : offset;
}

namespace {

// The words of one segment from its tokens: a token that opens with a space starts a new word. Special
// tokens carry no text and are left out. Bytes are joined before decoding, since a character may be split
// across tokens.
QList<RecognizedWord> wordsOf(whisper_context *context, whisper_state *state, int segment, PieceTimes times)
{
    struct Pending
    {
        QByteArray bytes;
        float start = 0;
        float end = 0;
    };
    QList<Pending> pending;
    const whisper_token eot = whisper_token_eot(context);
    const int tokens = whisper_full_n_tokens_from_state(state, segment);
    for (int i = 0; i < tokens; ++i) {
        const whisper_token_data data = whisper_full_get_token_data_from_state(state, segment, i);
        if (data.id >= eot)
            continue;
        const QByteArray text = whisper_full_get_token_text_from_state(context, state, segment, i);
        const float start = times.at(data.t0);
        const float end = std::max(start, times.at(data.t1));
        if (pending.isEmpty() || text.startsWith(' '))
            pending.append({text, start, end});
        else {
            pending.last().bytes += text;
            pending.last().end = end;
        }
    }
    QList<RecognizedWord> words;
    for (const Pending &p : std::as_const(pending))
        words.append({QString::fromUtf8(p.bytes).trimmed(), p.start, p.end});
    return words;
}

QList<RecognizedSegment> segmentsOf(whisper_context *context, whisper_state *state, bool withWords, PieceTimes times)
{
    QList<RecognizedSegment> segments;
    const int count = whisper_full_n_segments_from_state(state);
    for (int i = 0; i < count; ++i) {
        RecognizedSegment segment;
        segment.start = times.at(whisper_full_get_segment_t0_from_state(state, i));
        segment.end = std::max(segment.start, times.at(whisper_full_get_segment_t1_from_state(state, i)));
        segment.text = QString::fromUtf8(whisper_full_get_segment_text_from_state(state, i));
        if (withWords)
            segment.words = wordsOf(context, state, i, times);
        segments.append(segment);
    }
    return segments;
}

whisper_full_params paramsFor(const DecodingOptions &options, int threads, const std::string &language,
                              const std::vector<whisper_token> &prompt, RunContext *run)
{
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = threads;
    params.translate = options.translate;
    // whisper.cpp's own detect_language flag only detects and then stops; "auto" detects and transcribes.
    params.language = language.c_str();
    params.detect_language = false;
    params.no_timestamps = options.withoutTimestamps;
    params.token_timestamps = options.wordTimestamps;
    params.temperature = options.temperature;
    params.temperature_inc = options.temperatureIncrementOnFallback;
    // One sequence is sampled at each raised temperature, from the top-k tokens (see `TopKSampling`), not the
    // best of several drawn from the whole vocabulary.
    params.greedy.best_of = 1;
    params.max_initial_ts = options.maxInitialTimestamp.value_or(0.0f);
    params.entropy_thold = options.compressionRatioThreshold;
    params.logprob_thold = options.logProbThreshold;
    params.no_speech_thold = options.noSpeechThreshold;
    params.suppress_blank = options.suppressBlank;
    params.print_special = !options.skipSpecialTokens;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    if (!prompt.empty()) {
        params.prompt_tokens = prompt.data();
        params.prompt_n_tokens = int(prompt.size());
    }
    params.abort_callback = abortRequested;
    params.abort_callback_user_data = run;
    params.encoder_begin_callback = encoderMayBegin;
    params.encoder_begin_callback_user_data = run;
    params.new_segment_callback = newSegments;
    params.new_segment_callback_user_data = run;
    params.progress_callback = windowStarts;
    params.progress_callback_user_data = run;
    params.logits_filter_callback = tokenDecoded;
    params.logits_filter_callback_user_data = run;
    return params;
}

} // namespace

WhisperCppRecognizer::WhisperCppRecognizer(whisper_context *context, int threads)
    : m_context(context)
    , m_threads(std::max(threads, 0))
{
}

WhisperCppRecognizer::~WhisperCppRecognizer()
{
    whisper_free(m_context);
}

std::expected<std::shared_ptr<WhisperRecognizer>, QString> WhisperCppRecognizer::load(const QString &modelFile, int threads)
{
    startGgmlRuntime();
    if (!QFileInfo(modelFile).isFile())
        return std::unexpected(tr("找不到語音模型檔案：%1").arg(modelFile));
    whisper_context_params params = whisper_context_default_params();
    params.use_gpu = false;
    params.flash_attn = true;
    whisper_context *context = whisper_init_from_file_with_params_no_state(QFile::encodeName(modelFile).constData(), params);
    if (!context)
        return std::unexpected(tr("無法載入語音模型，檔案可能已損壞：%1").arg(QFileInfo(modelFile).fileName()));
    return std::make_shared<WhisperCppRecognizer>(context, threads);
}

QList<int> WhisperCppRecognizer::encode(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<whisper_token> tokens(size_t(utf8.size()) + 16);
    int count = whisper_tokenize(m_context, utf8.constData(), tokens.data(), int(tokens.size()));
    if (count < 0)
        return {};
    return QList<int>(tokens.begin(), tokens.begin() + count);
}

int WhisperCppRecognizer::firstSpecialToken() const
{
    return whisper_token_eot(m_context);
}

std::expected<QList<RecognitionResult>, QString>
WhisperCppRecognizer::transcribe(const QList<float> &samples, const DecodingOptions &options,
                                 const SegmentsFound &segmentsFound, const std::function<bool()> &isCancelled)
{
    // One piece of audio to decode, at an offset into the samples.
    struct Piece
    {
        int64_t start = 0;
        int64_t end = 0;
    };
    QList<Piece> pieces;
    if (options.chunkByVoiceActivity) {
        const std::span<const float> all(samples.constData(), size_t(samples.size()));
        const auto regions = packSpeechRegions(speechRegions(all, 15, 0.35, 0.2), 28);
        for (const auto &region : regions)
            pieces.append({region.start, region.end});
    } else {
        pieces.append({0, samples.size()});
    }

    const int workers = std::clamp(options.concurrentWorkers.value_or(1), 1, int(std::max<qsizetype>(1, pieces.size())));
    // The share is asked again for every piece: a run gives up cores while another recognition runs beside it.
    const common::ProcessorBudget::Share share(common::ProcessorBudget::shared());
    // The run's threads divided between the workers, the first ones taking what does not divide evenly.
    const auto threadsOf = [&](int worker) {
        const int threads = m_threads > 0 ? m_threads : share.threads();
        return std::max(1, threads / workers + (worker < threads % workers ? 1 : 0));
    };
    const std::string language = options.language ? options.language->toStdString() : std::string("auto");
    std::vector<whisper_token> prompt;
    if (options.promptTokens)
        prompt.assign(options.promptTokens->cbegin(), options.promptTokens->cend());

    // One slot per piece, each written by the one worker that decodes it.
    std::vector<RecognitionResult> results(size_t(pieces.size()));
    // What has been found and how many seconds of each piece are decoded, reported together.
    std::vector<QList<RecognizedSegment>> found(size_t(pieces.size()));
    std::vector<float> decodedSeconds(size_t(pieces.size()), 0.0f);
    QList<RecognizedSegment> allFound;
    std::mutex foundMutex;
    double totalSeconds = 0;
    for (const Piece &piece : std::as_const(pieces))
        totalSeconds += double(piece.end - piece.start) / sampleRate;
    // Called with `foundMutex` held.
    const auto report = [&] {
        double decoded = 0;
        for (const float seconds : decodedSeconds)
            decoded += seconds;
        segmentsFound(allFound, totalSeconds > 0 ? std::min(decoded / totalSeconds, 1.0) : 1.0);
    };
    std::atomic<qsizetype> nextPiece = 0;
    std::atomic<bool> failed = false;

    const auto decodePieces = [&](int worker) {
        whisper_state *state = whisper_init_state(m_context);
        if (!state) {
            failed = true;
            return;
        }
        for (qsizetype i = nextPiece++; i < pieces.size() && !failed && !isCancelled(); i = nextPiece++) {
            const Piece piece = pieces[i];
            const PieceTimes times{float(piece.start) / sampleRate, float(piece.end) / sampleRate};
            RunContext run{&isCancelled, {}, {}, times.end - times.offset, 0, whisper_token_beg(m_context),
                           TopKSampling(options.temperature, options.temperatureIncrementOnFallback, options.topK)};
            if (segmentsFound) {
                run.onNewSegments = [&, i, times](whisper_state *s) {
                    const auto segments = segmentsOf(m_context, s, false, times);
                    const std::lock_guard lock(foundMutex);
                    found[size_t(i)] = segments;
                    allFound.clear();
                    for (const auto &pieceSegments : found)
                        allFound += pieceSegments;
                    report();
                };
                // A quarter of a second of audio at a time is plenty for a progress bar.
                run.onReached = [&, i](float seconds) {
                    const std::lock_guard lock(foundMutex);
                    if (seconds < decodedSeconds[size_t(i)] + 0.25f)
                        return;
                    decodedSeconds[size_t(i)] = seconds;
                    report();
                };
            }
            const int threads = threadsOf(worker);
            const whisper_full_params params = paramsFor(options, threads, language, prompt, &run);
            // Language detection runs before the first window, so then the calling thread is kept from the start.
            common::PlacedThreads placed(common::ProcessorBudget::shared(), threads,
                                         language == "auto" ? common::PlacedThreads::CallingThread::placedNow
                                                            : common::PlacedThreads::CallingThread::placedLater);
            run.placement = &placed;
            const int status = whisper_full_with_state(m_context, state, params, samples.constData() + piece.start,
                                                       int(piece.end - piece.start));
            if (isCancelled())
                break;
            if (status != 0) {
                failed = true;
                break;
            }
            RecognitionResult &result = results[size_t(i)];
            result.segments = segmentsOf(m_context, state, options.wordTimestamps, times);
            result.language = QString::fromLatin1(whisper_lang_str(whisper_full_lang_id_from_state(state)));
            if (segmentsFound) {
                const std::lock_guard lock(foundMutex);
                decodedSeconds[size_t(i)] = times.end - times.offset;
                report();
            }
        }
        whisper_free_state(state);
    };

    std::vector<std::jthread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(decodePieces, w);
    decodePieces(0);
    threads.clear();

    if (failed && !isCancelled())
        return std::unexpected(tr("語音辨識失敗。"));
    return QList<RecognitionResult>(results.begin(), results.end());
}

} // namespace qelo::speech
