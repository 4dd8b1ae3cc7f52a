/*
 * Loads a GGUF file and runs one chat turn on it at a time. A generation turns the instructions
 * and prompt into tokens, makes sure the context has room for them and the reply, decodes the
 * prompt in batches, then samples and decodes one token after another until an end token, the
 * token limit or a stop request. The context is kept between calls to save its creation, but its
 * memory is cleared each time, so no conversation carries over into the next.
 */
#include "llm/LlamaModel.h"

#include "common/PlacedThreads.h"
#include "common/ProcessorBudget.h"
#include "speech/GgmlRuntime.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <llama-cpp.h>
#include <llama.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qelo::llm {

namespace {

LLMError runtimeError(const char *what)
{
    return LLMError::runtime(QCoreApplication::translate("LlamaModel", "語言模型執行失敗：%1").arg(QLatin1StringView(what)));
}

} // namespace

// Members are destroyed in reverse order, so the context goes before the model it was made from;
// model must stay declared first.
struct LlamaModel::Handles
{
    llama_model_ptr model;
    llama_context_ptr context;
    uint32_t contextTokens = 0;
};

std::expected<std::unique_ptr<LlamaModel>, LLMError> LlamaModel::load(const QString &path)
{
    speech::startGgmlRuntime();
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    llama_model_ptr model(llama_model_load_from_file(QFile::encodeName(path).constData(), params));
    if (!model)
        return std::unexpected(LLMError::runtime(
            QCoreApplication::translate("LlamaModel", "無法載入語言模型：%1").arg(path)));
    std::unique_ptr<LlamaModel> result(new LlamaModel);
    result->m_handles = std::make_unique<Handles>();
    result->m_handles->model = std::move(model);
    return result;
}

LlamaModel::~LlamaModel() = default;

namespace {

// Tokens of `text`. Control tokens are recognised only in the program's own template pieces, so a user
// text that spells "<|im_end|>" stays plain text and cannot end its turn.
bool appendTokens(const llama_vocab *vocab, const QString &text, bool parseSpecial, bool addBos,
                  std::vector<llama_token> &tokens)
{
    const QByteArray utf8 = text.toUtf8();
    // Given no buffer, llama_tokenize returns the negated token count: a text of 7 tokens gives
    // -7, so needed is 7. An empty text without a beginning token gives 0, which counts as
    // success.
    const int needed = -llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), nullptr, 0, addBos, parseSpecial);
    if (needed <= 0)
        return needed == 0;
    const size_t offset = tokens.size();
    tokens.resize(offset + size_t(needed));
    return llama_tokenize(vocab, utf8.constData(), int32_t(utf8.size()), tokens.data() + offset, needed, addBos,
                          parseSpecial)
           == needed;
}

std::optional<std::vector<llama_token>> chatTokens(const llama_vocab *vocab, const QString &instructions,
                                                   const QString &prompt)
{
    std::vector<llama_token> tokens;
    // The empty first piece yields the beginning token alone, if the vocabulary asks for one; the
    // later pieces pass false so that it is not repeated.
    const bool ok = appendTokens(vocab, QString(), true, llama_vocab_get_add_bos(vocab), tokens)
                    && appendTokens(vocab, QStringLiteral("<|im_start|>system\n"), true, false, tokens)
                    && appendTokens(vocab, instructions, false, false, tokens)
                    && appendTokens(vocab, QStringLiteral("<|im_end|>\n<|im_start|>user\n"), true, false, tokens)
                    && appendTokens(vocab, prompt, false, false, tokens)
                    && appendTokens(vocab, QStringLiteral("<|im_end|>\n<|im_start|>assistant\n<think>\n\n</think>\n\n"),
                                    true, false, tokens);
    if (!ok)
        return std::nullopt;
    return tokens;
}

} // namespace

Reply LlamaModel::generate(const QString &instructions, const QString &prompt, const GenerationSettings &settings,
                           std::stop_token stop)
{
    if (stop.stop_requested())
        return std::unexpected(LLMError::cancelled());
    const llama_vocab *vocab = llama_model_get_vocab(m_handles->model.get());
    const auto promptTokens = chatTokens(vocab, instructions, prompt);
    if (!promptTokens)
        return std::unexpected(runtimeError("tokenize"));

    // With the default settings, a prompt of 1000 tokens needs 3048 but gets the minimum of 16384,
    // while one of 15000 tokens gets 17048.
    const uint32_t needed = uint32_t(std::max<size_t>(size_t(settings.minimumContextTokens),
                                                      promptTokens->size() + size_t(settings.maxNewTokens)));
    if (!m_handles->context || m_handles->contextTokens < needed) {
        // The old context is freed before the larger one is made, so the two never occupy memory
        // together. If the creation fails, the pointer stays null and the next call tries again.
        m_handles->context.reset();
        llama_context_params params = llama_context_default_params();
        params.n_ctx = needed;
        params.n_batch = 512;
        params.n_threads = params.n_threads_batch = common::ProcessorBudget::shared().threadsForOneRun();
        params.no_perf = true;
        m_handles->context.reset(llama_init_from_model(m_handles->model.get(), params));
        if (!m_handles->context)
            return std::unexpected(runtimeError("context"));
        m_handles->contextTokens = needed;
    }
    llama_context *context = m_handles->context.get();
    // The generation's share of the processors, which is smaller while a recognition runs beside it or other
    // programs keep cores busy.
    const common::ProcessorBudget::Share share(common::ProcessorBudget::shared());
    const int threads = share.threads();
    llama_set_n_threads(context, threads, threads);
    const common::PlacedThreads placed(common::ProcessorBudget::shared(), threads);
    llama_memory_clear(llama_get_memory(context), true);
    // The callback holds the address of this call's stop token, which lets llama.cpp abandon a
    // decode midway. Every return after this point must go through finish, which removes the
    // callback before that address becomes invalid.
    llama_set_abort_callback(context, [](void *data) { return static_cast<std::stop_token *>(data)->stop_requested(); },
                             &stop);

    llama_sampler_ptr sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_top_p(settings.topP, 1));
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_temp(settings.temperature));
    // This last sampler draws the token from what the first two left; LLAMA_DEFAULT_SEED makes it
    // pick a random seed.
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_dist(settings.seed.value_or(LLAMA_DEFAULT_SEED)));

    const auto finish = [&](Reply reply) {
        llama_set_abort_callback(context, nullptr, nullptr);
        return reply;
    };

    std::vector<llama_token> pending = *promptTokens;
    const int batchLimit = int(llama_n_batch(context));
    // With a batch limit of 512, a prompt of 1200 tokens is decoded as 512, 512 and 176.
    for (size_t start = 0; start < pending.size(); start += size_t(batchLimit)) {
        const int count = int(std::min(pending.size() - start, size_t(batchLimit)));
        const int status = llama_decode(context, llama_batch_get_one(pending.data() + start, count));
        // An aborted decode also returns a nonzero status, so the stop request is checked first to
        // report a cancellation and not a decode failure.
        if (stop.stop_requested())
            return finish(std::unexpected(LLMError::cancelled()));
        if (status != 0)
            return finish(std::unexpected(runtimeError("decode")));
    }

    std::string reply;
    for (int generated = 0; generated < settings.maxNewTokens; ++generated) {
        llama_token token = llama_sampler_sample(sampler.get(), context, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        char piece[256];
        const int length = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, false);
        if (length > 0)
            reply.append(piece, size_t(length));
        if (settings.onToken)
            settings.onToken(generated + 1);
        if (stop.stop_requested())
            return finish(std::unexpected(LLMError::cancelled()));
        const int status = llama_decode(context, llama_batch_get_one(&token, 1));
        if (stop.stop_requested())
            return finish(std::unexpected(LLMError::cancelled()));
        if (status != 0)
            return finish(std::unexpected(runtimeError("decode")));
    }
    // The bytes are converted only as a whole, because one token may end in the middle of a UTF-8
    // character. A reply cut off at the token limit is returned like a finished one.
    return finish(QString::fromUtf8(reply));
}

} // namespace qelo::llm
