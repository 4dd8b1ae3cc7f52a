#pragma once

#include "app/SettingsEnums.h"
#include "store/TranscriptSegment.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <span>

namespace qelo::speech {

using app::SpokenLanguage;

// What the caller asks of one recognition.
struct TranscriptionOptions
{
    SpokenLanguage language = SpokenLanguage::autoDetect;
    // Translate the speech into English instead of transcribing it; only the Whisper engine reads it.
    bool translate = false;
    bool wordTimestamps = false;
    QStringList vocabulary;

    friend bool operator==(const TranscriptionOptions &, const TranscriptionOptions &) = default;
};

struct TranscriptionOutput
{
    QString text;
    std::optional<QString> language;
    // Times in seconds from the start of the samples.
    QList<store::TranscriptSegment> segments;

    friend bool operator==(const TranscriptionOutput &, const TranscriptionOutput &) = default;
};

// The failures every engine reports the same way, checked before any recognition work.
enum class TranscriptionError { noModel, modelLoading, tooShort, silent };

QString message(TranscriptionError error);

// A failed recognition: one of the common errors, or an engine's own failure with its message.
struct TranscriptionFailure
{
    std::optional<TranscriptionError> error;
    QString message;

    static TranscriptionFailure from(TranscriptionError error) { return {error, speech::message(error)}; }
    static TranscriptionFailure engine(QString message) { return {std::nullopt, std::move(message)}; }

    friend bool operator==(const TranscriptionFailure &, const TranscriptionFailure &) = default;
};

using TranscriptionResult = std::expected<TranscriptionOutput, TranscriptionFailure>;

// Called with the text recognised so far and the fraction done (0 to 1), possibly on a worker thread.
using TranscriptionProgress = std::function<void(const QString &partialText, double fraction)>;

inline constexpr qsizetype shortestTranscribableSamples = 4800;
inline constexpr float silenceThreshold = 0.003f;

// The code both engine families give their models for a spoken language; none for automatic detection.
std::optional<QString> languageCode(SpokenLanguage language);

// True when no 0.1 s window of the samples has a root mean square above `threshold`. Empty input is silent.
bool isSilent(std::span<const float> samples, float threshold);

// The admission rules every engine applies, in order: the model errors first, then length, then silence.
std::optional<TranscriptionError> admissionError(bool hasModel, bool modelLoading, std::span<const float> samples);

// Every speech-recognition engine sits behind this. Samples are canonical: 16 kHz, mono, float.
class SpeechTranscriber
{
public:
    virtual ~SpeechTranscriber() = default;

    virtual bool isReady() const = 0;

    // Called on the main thread; the work may run elsewhere. Cancelling the returned future stops the
    // recognition; a cancelled future carries no result and the caller shows nothing.
    virtual QFuture<TranscriptionResult> transcribe(QList<float> samples, const TranscriptionOptions &options,
                                                    TranscriptionProgress progress = {}) = 0;
};

} // namespace qelo::speech
