#pragma once

#include "speech/SpeechRecognizer.h"

#include <memory>
#include <mutex>

struct llama_model;
struct mtmd_context;

namespace qelo::speech {

// A Qwen3-ASR model as a GGUF language model and its audio projector ("mmproj-*.gguf"), run by the
// multimodal language-model runtime. The audio sits in a user turn of a chat prompt whose system turn holds
// the context; a forced language is written at the start of the answer, otherwise the model names the language
// itself before "<asr_text>".
class Qwen3AsrRecognizer : public SpeechRecognizer
{
public:
    // `threads` fixes the compute threads of the audio encoder and the language model; 0 takes them from the
    // process's processor budget (the encoder's when the model opens, the language model's a share per decoding).
    static std::expected<std::shared_ptr<SpeechRecognizer>, QString> open(const QString &folder,
                                                                          std::stop_token stop = {}, int threads = 0);
    static int defaultThreads();
    ~Qwen3AsrRecognizer() override;

    std::expected<RecognizerOutput, QString> decode(std::span<const float> audio, const DecodeParameters &parameters,
                                                    std::stop_token stop) override;

    // The chat prompt around the audio marker.
    static QString prompt(const QString &marker, const QString &context, const std::optional<QString> &language);
    // The model's answer → text and language. With a forced language the answer is the text alone.
    static RecognizerOutput parseAnswer(const QString &answer, const std::optional<QString> &forcedLanguage);

private:
    Qwen3AsrRecognizer() = default;

    llama_model *m_model = nullptr;
    mtmd_context *m_media = nullptr;
    int m_threads = 4;
    bool m_threadsFixed = false;
    std::mutex m_mutex;
};

} // namespace qelo::speech
