#pragma once

#include "llm/LLMProvider.h"

#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

struct llama_model;
struct llama_context;

namespace qelo::llm {

struct GenerationSettings
{
    int maxNewTokens = 2048;
    float temperature = 0.2f;
    float topP = 0.9f;
    // None draws a fresh seed for every generation.
    std::optional<uint32_t> seed;
    int minimumContextTokens = 16384;
    // Hears the number of tokens generated so far, on the generating thread.
    std::function<void(int)> onToken;
};

// One GGUF language model loaded through llama.cpp. Prompts are rendered as ChatML with the reasoning phase
// turned off (an empty think block opens the assistant turn). One generation at a time: the caller serialises.
class LlamaModel
{
public:
    static std::expected<std::unique_ptr<LlamaModel>, LLMError> load(const QString &path);
    ~LlamaModel();

    // The raw reply text of one fresh conversation; `cancelled` when `stop` is requested before it ends.
    Reply generate(const QString &instructions, const QString &prompt, const GenerationSettings &settings,
                   std::stop_token stop);

private:
    LlamaModel() = default;

    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace qelo::llm
