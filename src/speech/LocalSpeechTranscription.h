#pragma once

#include "speech/SpeechRecognizer.h"
#include "speech/SpeechSegmenter.h"
#include "speech/SpecialTokens.h"
#include "speech/SpeechTranscriber.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>

// How the second engine family turns samples into a transcript: the regions it decodes, the values it passes
// to each model family, the language vote over the regions and the clean-up of what the models write.
namespace qelo::speech {

// "yue" → "Cantonese", "zh" → "Chinese", "en" → "English", "ja" → "Japanese", "ko" → "Korean"; else none.
std::optional<QString> qwenLanguageName(const std::optional<QString> &code);

// A language as a model reports it (name or code, any case) → our code. Unknown texts of fewer than four
// characters pass lower-cased; longer ones give none.
std::optional<QString> normalizedLanguageCode(const std::optional<QString> &reported);

// Removes spaces a model put between CJK characters and makes "!" and "?" after them full-width, then trims
// spaces (not line breaks) at both ends.
QString tidyCJKSpacing(const QString &text);

struct TimedPiece
{
    QString text;
    double start = 0;
    double end = 0;

    friend bool operator==(const TimedPiece &, const TimedPiece &) = default;
};

// A model's timed items → pieces of text with absolute times inside [regionStart, regionEnd]. Items missing
// their text or times are skipped; punctuation on its own joins the previous piece. None when nothing is left.
std::optional<QList<TimedPiece>> timedPieces(const QList<QVariantMap> &items, double regionStart, double regionEnd);

// The first 80 vocabulary terms joined with ", ".
QString vocabularyContext(const QStringList &vocabulary);

// The stretches of the samples decoded one at a time.
QList<SpeechRegion> decodingRegions(std::span<const float> samples, bool wordTimestamps, ModelKind kind);

// The values passed to a model of `kind` for a region of `regionSeconds`, with the region's language code.
DecodeParameters decodeParameters(ModelKind kind, double regionSeconds, const std::optional<QString> &code,
                                  const QString &context);

// Seconds of speech per reported language; the winner has the most, a later code winning only when strictly
// ahead.
class LanguageVotes
{
public:
    void add(const QString &code, double seconds);
    std::optional<QString> winner() const;
    bool isEmpty() const { return m_votes.isEmpty(); }

private:
    QList<std::pair<QString, double>> m_votes;
};

// Everything a decoding needs, fixed when the request is made.
struct DecodingJob
{
    QList<SpeechRegion> regions;
    std::shared_ptr<const QList<float>> samples;
    ModelBox model;
    std::optional<QString> languageCode;
    QString context;
    TranscriptionProgress progress;
};

// Decodes one region with the job's model and returns what the model gave, cleaned per family.
std::expected<RecognizerOutput, QString> decodeRegion(std::span<const float> audio,
                                                      const std::optional<QString> &code, const QString &context,
                                                      const ModelBox &model, std::stop_token stop);

// Decodes the job's regions in order. None when `stop` was requested.
std::optional<TranscriptionResult> decodeJob(const DecodingJob &job, std::stop_token stop);

} // namespace qelo::speech
