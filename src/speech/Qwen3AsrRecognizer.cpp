/*
 * Transcribes audio by placing it in a chat prompt and letting a GGUF language model continue that
 * prompt greedily. open() loads the language model and then the audio projector, which is bound to
 * it. decode() builds the prompt, evaluates its text and audio chunks, samples token by token and
 * hands the collected bytes to parseAnswer(). Both loaded models last as long as the recognizer
 * and m_mutex lets one decoding use them at a time, while the context, sampler and chunks are made
 * anew for each call. A stop request during decoding gives an empty output, not an error.
 */
#include "speech/Qwen3AsrRecognizer.h"

#include "common/PlacedThreads.h"
#include "common/ProcessorBudget.h"
#include "speech/GgmlRuntime.h"

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace qelo::speech {

namespace {

// prompt() writes this after a forced language and parseAnswer() splits the answer at it, so both
// must use the same text.
const QString textMarker = QStringLiteral("<asr_text>");
constexpr int batchSize = 512;

QString failure(const QString &detail)
{
    return QCoreApplication::translate("Qwen3AsrRecognizer", "無法載入語音模型：%1").arg(detail);
}

// The load callback continues on true, the opposite of abortRequested(), where true ends the
// computation.
bool keepLoading(float, void *stop)
{
    return !static_cast<std::stop_token *>(stop)->stop_requested();
}

bool abortRequested(void *stop)
{
    return static_cast<std::stop_token *>(stop)->stop_requested();
}

// Raw bytes: a character may be split over several tokens.
QByteArray tokenBytes(const llama_vocab *vocab, llama_token token)
{
    char buffer[256];
    // The last argument renders special tokens as text too, so a marker that is a single special
    // token still reaches parseAnswer().
    const int length = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, true);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}

} // namespace

Qwen3AsrRecognizer::~Qwen3AsrRecognizer()
{
    // The media context was created on top of the model and so goes first. Either pointer is null
    // when open() gave up half way.
    if (m_media)
        mtmd_free(m_media);
    if (m_model)
        llama_model_free(m_model);
}

int Qwen3AsrRecognizer::defaultThreads()
{
    return common::ProcessorBudget::shared().threadsForOneRun();
}

std::expected<std::shared_ptr<SpeechRecognizer>, QString> Qwen3AsrRecognizer::open(const QString &folder,
                                                                                   std::stop_token stop, int threads)
{
    startGgmlRuntime();
    const QDir dir(folder);
    const QStringList projectors = dir.entryList({QStringLiteral("mmproj*.gguf")}, QDir::Files);
    QStringList models = dir.entryList({QStringLiteral("*.gguf")}, QDir::Files);
    // The "*.gguf" pattern also matches the projector, which has to go before exactly one language
    // model can be required.
    models.removeIf([](const QString &name) { return name.startsWith(QStringLiteral("mmproj")); });
    if (projectors.size() != 1 || models.size() != 1)
        return std::unexpected(failure(QCoreApplication::translate("Qwen3AsrRecognizer", "找不到模型檔。")));

    // Owned from the start, so each early return below frees whatever has been loaded by then.
    std::shared_ptr<Qwen3AsrRecognizer> recognizer(new Qwen3AsrRecognizer);
    recognizer->m_threads = threads > 0 ? threads : defaultThreads();
    recognizer->m_threadsFixed = threads > 0;
    llama_model_params modelParameters = llama_model_default_params();
    modelParameters.progress_callback = keepLoading;
    // Points at this function's own parameter, which is enough because the callback runs only
    // during the load call.
    modelParameters.progress_callback_user_data = &stop;
    recognizer->m_model = llama_model_load_from_file(QFile::encodeName(dir.filePath(models.first())).constData(),
                                                     modelParameters);
    // A load cancelled through keepLoading() also gives null and is reported here.
    if (!recognizer->m_model)
        return std::unexpected(failure(QCoreApplication::translate("Qwen3AsrRecognizer", "語言模型檔無法讀取：%1")
                                           .arg(models.first())));
    mtmd_context_params mediaParameters = mtmd_context_params_default();
    mediaParameters.n_threads = recognizer->m_threads;
    mediaParameters.print_timings = false;
    mediaParameters.warmup = false;
    recognizer->m_media = mtmd_init_from_file(QFile::encodeName(dir.filePath(projectors.first())).constData(),
                                              recognizer->m_model, mediaParameters);
    // A projector that loads but has no audio part is refused as well.
    if (!recognizer->m_media || !mtmd_support_audio(recognizer->m_media))
        return std::unexpected(failure(QCoreApplication::translate("Qwen3AsrRecognizer", "音訊投影檔無法讀取：%1")
                                           .arg(projectors.first())));
    return recognizer;
}

QString Qwen3AsrRecognizer::prompt(const QString &marker, const QString &context,
                                   const std::optional<QString> &language)
{
    // Both values go in with one arg() call, so a "%2" inside the context stays as it is instead
    // of being replaced by the marker.
    QString text = QStringLiteral("<|im_start|>system\n%1<|im_end|>\n<|im_start|>user\n%2<|im_end|>\n"
                                  "<|im_start|>assistant\n")
                       .arg(context, marker);
    if (language)
        text += QStringLiteral("language %1%2").arg(*language, textMarker);
    return text;
}

RecognizerOutput Qwen3AsrRecognizer::parseAnswer(const QString &answer, const std::optional<QString> &forcedLanguage)
{
    // The marker is already in the prompt then, so the answer is not searched for it.
    if (forcedLanguage)
        return {answer.trimmed(), {}, forcedLanguage};
    const qsizetype split = answer.indexOf(textMarker);
    if (split < 0)
        return {answer.trimmed(), {}, std::nullopt};
    QString language = answer.left(split).trimmed();
    // 8 is the length of "language": "language English<asr_text>Hello" gives the language
    // "English" and the text "Hello". If nothing is left of the name, the language stays unset.
    if (language.startsWith(QStringLiteral("language"), Qt::CaseInsensitive))
        language = language.mid(8).trimmed();
    return {answer.mid(split + textMarker.size()).trimmed(), {},
            language.isEmpty() ? std::nullopt : std::optional(language)};
}

std::expected<RecognizerOutput, QString> Qwen3AsrRecognizer::decode(std::span<const float> audio,
                                                                    const DecodeParameters &parameters,
                                                                    std::stop_token stop)
{
    // Taken before the processor share, so a call that waits for its turn does not hold a share
    // meanwhile.
    const std::lock_guard lock(m_mutex);
    const common::ProcessorBudget::Share share(common::ProcessorBudget::shared());
    const int threads = m_threadsFixed ? m_threads : share.threads();
    // The audio encoder keeps the count it was loaded with, which may be the larger one.
    const common::PlacedThreads placed(common::ProcessorBudget::shared(), std::max(threads, m_threads));
    const QString failedAudio = QCoreApplication::translate("Qwen3AsrRecognizer", "無法處理這段音訊。");
    const QByteArray promptText =
        prompt(QString::fromUtf8(mtmd_default_marker()), parameters.context.value_or(QString()), parameters.language)
            .toUtf8();
    std::unique_ptr<mtmd_bitmap, decltype(&mtmd_bitmap_free)> bitmap(
        mtmd_bitmap_init_from_audio(audio.size(), audio.data()), mtmd_bitmap_free);
    std::unique_ptr<mtmd_input_chunks, decltype(&mtmd_input_chunks_free)> chunks(mtmd_input_chunks_init(),
                                                                                 mtmd_input_chunks_free);
    // The second flag has "<|im_start|>" and its like parsed as control tokens; as plain text they
    // would not mark the turns.
    const mtmd_input_text text{promptText.constData(), size_t(promptText.size()), true, true};
    const mtmd_bitmap *bitmaps[] = {bitmap.get()};
    if (mtmd_tokenize(m_media, chunks.get(), &text, bitmaps, 1) != 0)
        return std::unexpected(failedAudio);

    // A context of its own per call, sized for this prompt and the longest answer allowed.
    const int maxTokens = std::max(parameters.maxTokens, 1);
    llama_context_params contextParameters = llama_context_default_params();
    // A prompt of 400 positions with 256 answer tokens asks for 664.
    contextParameters.n_ctx = uint32_t(mtmd_helper_get_n_pos(chunks.get()) + maxTokens + 8);
    contextParameters.n_batch = batchSize;
    contextParameters.n_threads = threads;
    contextParameters.n_threads_batch = threads;
    contextParameters.abort_callback = abortRequested;
    contextParameters.abort_callback_data = &stop;
    std::unique_ptr<llama_context, decltype(&llama_free)> context(llama_init_from_model(m_model, contextParameters),
                                                                  llama_free);
    if (!context)
        return std::unexpected(QCoreApplication::translate("Qwen3AsrRecognizer", "記憶體不足，無法辨識。"));

    llama_pos position = 0;
    // The flag before the position requests scores for the last prompt token, from which the first
    // answer token is sampled. An abort also comes back as a failure, hence the stop check.
    if (mtmd_helper_eval_chunks(m_media, context.get(), chunks.get(), 0, 0, batchSize, true, &position) != 0) {
        if (stop.stop_requested())
            return RecognizerOutput{};
        return std::unexpected(failedAudio);
    }

    const llama_vocab *vocab = llama_model_get_vocab(m_model);
    std::unique_ptr<llama_sampler, decltype(&llama_sampler_free)> sampler(
        llama_sampler_chain_init(llama_sampler_chain_default_params()), llama_sampler_free);
    // The penalties have to come before the greedy choice, which picks from the scores they leave.
    // The chain takes ownership of both samplers, so freeing the chain is enough.
    llama_sampler_chain_add(sampler.get(),
                            llama_sampler_init_penalties(llama_vocab_n_tokens(vocab), parameters.repetitionContext,
                                                         float(parameters.repetitionPenalty), 0, 0));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());

    QByteArray answer;
    int produced = 0;
    while (produced < maxTokens && !stop.stop_requested()) {
        llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
        // The end token is neither added to the answer nor counted.
        if (llama_vocab_is_eog(vocab, token))
            break;
        answer += tokenBytes(vocab, token);
        ++produced;
        // Computes the scores for the next round. A failure ends the loop and keeps the text so
        // far, unless a stop caused it, which is checked below.
        if (llama_decode(context.get(), llama_batch_get_one(&token, 1)) != 0)
            break;
    }
    if (stop.stop_requested())
        return RecognizerOutput{};
    RecognizerOutput output = parseAnswer(QString::fromUtf8(answer), parameters.language);
    // Includes the tokens of a language name and marker that the model wrote itself.
    output.decodedTokens = produced;
    return output;
}

} // namespace qelo::speech
