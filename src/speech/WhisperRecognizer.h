#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace qelo::speech {

// How one recognition decodes; the engine fills it from the caller's request.
struct DecodingOptions
{
    bool translate = false;
    // A Whisper language code; none lets the recognizer detect the language.
    std::optional<QString> language;
    bool detectLanguage = true;
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;
    int sampleLength = 224;
    int topK = 5;
    bool usePrefillPrompt = true;
    bool skipSpecialTokens = true;
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    // The latest time the first timestamp of a window may name; none lets it be anywhere.
    std::optional<float> maxInitialTimestamp;
    float windowClipTime = 1.0f;
    std::optional<QList<int>> promptTokens;
    bool suppressBlank = false;
    float compressionRatioThreshold = 2.4f;
    float logProbThreshold = -1.0f;
    float firstTokenLogProbThreshold = -1.5f;
    float noSpeechThreshold = 0.6f;
    // Long recordings: decode the speech regions with this many workers side by side.
    std::optional<int> concurrentWorkers;
    bool chunkByVoiceActivity = false;

    friend bool operator==(const DecodingOptions &, const DecodingOptions &) = default;
};

struct RecognizedWord
{
    QString text;
    float start = 0;
    float end = 0;
};

// Times in seconds from the start of the samples.
struct RecognizedSegment
{
    float start = 0;
    float end = 0;
    QString text;
    std::optional<QList<RecognizedWord>> words;
};

struct RecognitionResult
{
    QList<RecognizedSegment> segments;
    QString language;
};

// A loaded Whisper model. One instance may serve several recognitions at once; each runs on its own state.
class WhisperRecognizer
{
public:
    virtual ~WhisperRecognizer() = default;

    virtual bool hasTokenizer() const = 0;
    virtual QList<int> encode(const QString &text) const = 0;
    virtual int firstSpecialToken() const = 0;

    // Called from the recognizer's threads, one call at a time, with every segment found so far and the fraction
    // of the work done (0 to 1), as segments are found and, between them, as decoding moves through the audio.
    using SegmentsFound = std::function<void(const QList<RecognizedSegment> &, double fractionDone)>;

    // Runs on the calling thread until done; returns early, with whatever it has, once `isCancelled` is true.
    virtual std::expected<QList<RecognitionResult>, QString>
    transcribe(const QList<float> &samples, const DecodingOptions &options, const SegmentsFound &segmentsFound,
               const std::function<bool()> &isCancelled) = 0;
};

// Creates recognizers from model files; slow, so the engine calls it on a worker thread.
class WhisperRecognizerFactory
{
public:
    virtual ~WhisperRecognizerFactory() = default;
    // Fails with the message shown to the user.
    virtual std::expected<std::shared_ptr<WhisperRecognizer>, QString> create(const QString &modelFile) = 0;
};

} // namespace qelo::speech
