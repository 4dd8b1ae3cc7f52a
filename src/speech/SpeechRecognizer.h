#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>

namespace qelo::speech {

// The model families the second engine runs; which one a repository holds follows from its id.
enum class ModelKind { qwen3Asr, parakeet, whisper };

// "qwen3-asr" anywhere in the id (ignoring case) → Qwen3-ASR, else "parakeet" → Parakeet, else Whisper.
ModelKind modelKind(const QString &repository);

// The language a model serves by itself: "ja" for a Parakeet repository whose id ends in "-ja", else none.
std::optional<QString> modelLanguage(const QString &repository);

// What one decoding call is given, besides the audio. Absent values leave the model's own default.
struct DecodeParameters
{
    int maxTokens = 0; // 0: the model's default
    double temperature = 0;
    std::optional<double> topP;
    std::optional<int> topK;
    std::optional<QString> language; // a language name or code, as the model family takes it
    std::optional<QString> context;  // words the speaker is likely to use
    double chunkSeconds = 0;          // 0: the model's default
    double minChunkSeconds = 0;
    double repetitionPenalty = 1.0;
    int repetitionContext = 32;

    friend bool operator==(const DecodeParameters &, const DecodeParameters &) = default;
};

// What a model answers for one stretch of audio. Timed items are records with "text", "start" and "end"
// (seconds from the start of the stretch).
struct RecognizerOutput
{
    QString text;
    QList<QVariantMap> items;
    std::optional<QString> language;
    int decodedTokens = 0; // answer tokens the model produced, where it decodes tokens one by one
};

// One loaded recognition model. Decoding may run on any thread, one call at a time; a stop request makes a
// running call return soon (its answer is then ignored).
class SpeechRecognizer
{
public:
    virtual ~SpeechRecognizer() = default;

    // `audio` is 16 kHz mono. Fails with a message the user can read.
    virtual std::expected<RecognizerOutput, QString> decode(std::span<const float> audio,
                                                            const DecodeParameters &parameters,
                                                            std::stop_token stop) = 0;
};

// The model an engine holds: the recognizer, its family and the language it serves ("ja" for the Japanese
// Parakeet model).
struct ModelBox
{
    std::shared_ptr<SpeechRecognizer> recognizer;
    ModelKind kind = ModelKind::whisper;
    std::optional<QString> language;
};

} // namespace qelo::speech
