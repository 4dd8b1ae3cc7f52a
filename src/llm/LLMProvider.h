#pragma once

#include <QString>

#include <expected>
#include <stop_token>

namespace qelo::llm {

// A failure of a language-model request. `unavailable` and `emptyResponse` carry the program's own messages;
// `runtime` carries the message of the model runtime (a load or decode failure).
struct LLMError
{
    enum class Kind { unavailable, emptyResponse, runtime, cancelled };
    Kind kind = Kind::runtime;
    QString message;

    static LLMError unavailable();
    static LLMError emptyResponse();
    static LLMError runtime(QString message);
    static LLMError cancelled();
};

using Reply = std::expected<QString, LLMError>;

// One language model that can answer a request. `generate` blocks until the reply is complete and is meant
// for a worker thread; the stop token ends a running request early (reported as `cancelled`).
class LLMProvider
{
public:
    virtual ~LLMProvider() = default;

    virtual QString name() const = 0;
    // How many characters of prompt the provider is meant to receive; long input is split by it.
    virtual int contextCharacters() const = 0;
    virtual bool isAvailable() const = 0;
    virtual Reply generate(const QString &instructions, const QString &prompt, std::stop_token stop = {}) = 0;
};

} // namespace qelo::llm
