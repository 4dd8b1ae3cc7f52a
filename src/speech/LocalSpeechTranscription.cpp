/*
 * Decodes a recording region by region and gathers sentence segments with times, a joined text and
 * one language. A DecodingJob carries the regions, samples, model and context; decodeJob walks the
 * regions in order and hands each to decodeRegion, which builds the parameters for the model
 * family and runs the recognizer. What comes back is cleaned, cut into segments and reported as
 * progress. Language votes from longer regions steer later short ones, so the order of the regions
 * affects the result.
 */
#include "speech/LocalSpeechTranscription.h"

#include "common/CanonicalFormat.h"
#include "common/CjkText.h"
#include "speech/TranscriptCleaner.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qelo::speech {

namespace {

constexpr double sampleRate = common::kCanonicalSampleRate;
// Serves twice in decodingRegions: a recording up to this long is decoded whole, and the same
// value is the limit handed to packSpeechRegions for longer ones.
constexpr double wholeRecordingSeconds = 28;
constexpr double wholeQwenRecordingSeconds = 1200;
// Regions shorter than this cast no language vote and borrow the leading language instead.
constexpr double votingSeconds = 2.5;
constexpr int vocabularyTerms = 80;
constexpr double shortestPieceSeconds = 0.2;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Stops at the first line break from either side, so spaces beyond it stay: two spaces, a line
// break, a space and "a" become the line break, the space and "a". Text of spaces alone becomes
// empty.
QString trimSpacesKeepingLineBreaks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].isSpace() && !isLineBreak(text[first]))
        ++first;
    while (last > first && text[last - 1].isSpace() && !isLineBreak(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

bool isPunctuationOrSpace(const QString &text)
{
    return std::ranges::all_of(text, [](QChar c) { return c.isPunct() || c.isSpace(); });
}

// Accepts floating-point values only. An integer or a numeric string gives none, which makes
// timedPieces skip the item.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Float:
        return double(value.toFloat());
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> qwenLanguageName(const std::optional<QString> &code)
{
    static const QHash<QString, QString> names = {
        {"yue", "Cantonese"}, {"zh", "Chinese"}, {"en", "English"}, {"ja", "Japanese"}, {"ko", "Korean"}};
    if (!code || !names.contains(*code))
        return std::nullopt;
    return names.value(*code);
}

std::optional<QString> normalizedLanguageCode(const std::optional<QString> &reported)
{
    if (!reported)
        return std::nullopt;
    static const QHash<QString, QString> codes = {
        {"cantonese", "yue"}, {"yue", "yue"}, {"chinese", "zh"}, {"mandarin", "zh"}, {"zh", "zh"},
        {"english", "en"},    {"en", "en"},   {"japanese", "ja"}, {"ja", "ja"},      {"korean", "ko"},
        {"ko", "ko"}};
    const QString lower = reported->toLower();
    if (codes.contains(lower))
        return codes.value(lower);
    // Short unknown texts are taken for codes already, so "FR" gives "fr", while "French" is
    // neither listed nor short and gives none.
    if (lower.size() < 4)
        return lower;
    return std::nullopt;
}

QString tidyCJKSpacing(const QString &text)
{
    // Without this option \s would match ASCII spaces only and leave the full-width space U+3000
    // between characters.
    constexpr auto options = QRegularExpression::UseUnicodePropertiesOption;
    // The neighbours are matched by lookaround and not consumed, so both gaps in "你 好 嗎" close in
    // one pass. \s also matches line breaks, so a break between two CJK characters goes as well.
    static const QRegularExpression spaceBetweenCjk(
        QStringLiteral("(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー、。！？「」])\\s+"
                       "(?=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー、。！？「」])"),
        options);
    static const QRegularExpression bangAfterCjk(QStringLiteral("(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー！？])!"),
                                                 options);
    static const QRegularExpression questionAfterCjk(
        QStringLiteral("(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}ー！？])\\?"), options);
    QString tidy = text;
    tidy.replace(spaceBetweenCjk, QString());
    // Runs before the question mark pass, which accepts "！" as a preceding character: "好!?" first
    // becomes "好！?" and then "好！？".
    tidy.replace(bangAfterCjk, QStringLiteral("！"));
    tidy.replace(questionAfterCjk, QStringLiteral("？"));
    return trimSpacesKeepingLineBreaks(tidy);
}

std::optional<QList<TimedPiece>> timedPieces(const QList<QVariantMap> &items, double regionStart, double regionEnd)
{
    QList<TimedPiece> pieces;
    for (const QVariantMap &item : items) {
        const QVariant text = item.value(QStringLiteral("text"));
        const std::optional<double> start = number(item.value(QStringLiteral("start")));
        const std::optional<double> end = number(item.value(QStringLiteral("end")));
        if (text.typeId() != QMetaType::QString || !start || !end)
            continue;
        const QString tidy = tidyCJKSpacing(text.toString());
        if (tidy.isEmpty())
            continue;
        const double absoluteStart = regionStart + *start;
        // Gives a piece at least 0.2 s, then cuts it at the region's end. In a region from 10 to
        // 20 s, an item from 3.0 to 3.1 s becomes 13.0 to 13.2 s.
        const double absoluteEnd = std::min(regionEnd, regionStart + std::max(*end, *start + shortestPieceSeconds));
        // Punctuation with no piece before it falls through and becomes a piece of its own, so its
        // text is not lost.
        if (isPunctuationOrSpace(tidy) && !pieces.isEmpty()) {
            TimedPiece &previous = pieces.last();
            // Tidied again because the join creates new neighbours: "好" followed by a separate "!"
            // becomes "好！" only once both are in one string.
            previous.text = tidyCJKSpacing(previous.text + tidy);
            previous.end = std::max(previous.end, absoluteEnd);
            continue;
        }
        pieces.append({tidy, absoluteStart, absoluteEnd});
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces;
}

QString vocabularyContext(const QStringList &vocabulary)
{
    return vocabulary.mid(0, vocabularyTerms).join(QStringLiteral(", "));
}

// The order of the tests decides. Up to 28 s, one region covers everything, even when word
// timestamps are wanted. Beyond that, timestamps force separate speech regions. Without them, 600
// s stays whole for qwen3Asr but is split and packed for the other kinds, and qwen3Asr joins them
// above 1200 s.
QList<SpeechRegion> decodingRegions(std::span<const float> samples, bool wordTimestamps, ModelKind kind)
{
    const auto count = int64_t(samples.size());
    const double seconds = double(count) / sampleRate;
    if (seconds <= wholeRecordingSeconds)
        return {{0, count}};
    if (wordTimestamps)
        return speechRegions(samples, 15, 0.35, 0.2);
    if (seconds <= wholeQwenRecordingSeconds && kind == ModelKind::qwen3Asr)
        return {{0, count}};
    return packSpeechRegions(speechRegions(samples, 15, 0.35, 0.2),
                                        wholeRecordingSeconds);
}

// Fields a case does not set keep the defaults of DecodeParameters; whisper, for one, leaves
// maxTokens, context and the chunk lengths alone.
DecodeParameters decodeParameters(ModelKind kind, double regionSeconds, const std::optional<QString> &code,
                                  const QString &context)
{
    DecodeParameters parameters;
    parameters.temperature = 0;
    parameters.repetitionContext = 32;
    switch (kind) {
    case ModelKind::qwen3Asr:
        // The token limit grows with the audio but never drops below 1024: 60 s would give 600 and
        // gets 1024, while 1200 s gets 12000.
        parameters.maxTokens = std::max(1024, int(10 * regionSeconds));
        // The model takes a language name here, not a code. A code outside the five listed ones
        // gives none, so no language is passed on for it.
        parameters.language = qwenLanguageName(code);
        parameters.context = context;
        parameters.chunkSeconds = 1200;
        parameters.minChunkSeconds = 1;
        parameters.repetitionPenalty = 1.05;
        break;
    case ModelKind::parakeet:
        parameters.maxTokens = 8192;
        parameters.topP = 0.95;
        parameters.topK = 0;
        // Fixed, whatever code the caller gave.
        parameters.language = QStringLiteral("en");
        parameters.chunkSeconds = 1200;
        parameters.minChunkSeconds = 1;
        parameters.repetitionPenalty = 1.0;
        break;
    case ModelKind::whisper:
        parameters.topP = 1.0;
        parameters.topK = 0;
        parameters.language = code;
        parameters.repetitionPenalty = 1.1;
        break;
    }
    return parameters;
}

// Keeps one entry per code, in order of first appearance; winner relies on that order to settle
// ties.
void LanguageVotes::add(const QString &code, double seconds)
{
    for (auto &[votedCode, total] : m_votes) {
        if (votedCode == code) {
            total += seconds;
            return;
        }
    }
    m_votes.append({code, seconds});
}

std::optional<QString> LanguageVotes::winner() const
{
    std::optional<std::pair<QString, double>> best;
    for (const auto &vote : m_votes) {
        // The strict comparison keeps the earlier code on a tie: "zh" with 5 s, then "en" with 3 s
        // and 2 s, gives "zh".
        if (!best || vote.second > best->second)
            best = vote;
    }
    if (!best)
        return std::nullopt;
    return best->first;
}

std::expected<RecognizerOutput, QString> decodeRegion(std::span<const float> audio,
                                                      const std::optional<QString> &code, const QString &context,
                                                      const ModelBox &model, std::stop_token stop)
{
    const double seconds = double(audio.size()) / sampleRate;
    auto output = model.recognizer->decode(audio, decodeParameters(model.kind, seconds, code, context), stop);
    if (output && model.kind == ModelKind::parakeet) {
        output->text = tidyCJKSpacing(output->text);
        // Replaces whatever language the recognizer reported with the one stored beside the model.
        // ParakeetRecognizer leaves the field unset, so this is where its language comes from.
        output->language = model.language;
    }
    return output;
}

// The outer optional tells a stopped job from a finished or failed one. An engine error in one
// region ends the job and drops the segments gathered so far.
std::optional<TranscriptionResult> decodeJob(const DecodingJob &job, std::stop_token stop)
{
    const std::span<const float> samples(job.samples->constData(), size_t(job.samples->size()));
    const double totalSamples = double(samples.size());
    QList<store::TranscriptSegment> segments;
    LanguageVotes votes;
    QString partialText;
    double reached = 0;
    std::optional<QString> firstLanguage;

    for (const SpeechRegion &region : job.regions) {
        if (stop.stop_requested())
            return std::nullopt;
        // The regions must lie inside the samples, since subspan does not check its bounds. The
        // view copies nothing; the job's shared pointer keeps the samples alive.
        const auto audio = samples.subspan(size_t(region.start), size_t(region.end - region.start));
        const double seconds = double(audio.size()) / sampleRate;
        // A language fixed by the job switches voting off. Otherwise a long region is decoded
        // without a hint, so that its vote is the model's own finding.
        const bool regionVotes = !job.languageCode && seconds >= votingSeconds;
        std::optional<QString> code = job.languageCode;
        // After 10 s reported as "zh", a region of 1 s is decoded as "zh". Before the first vote
        // there is no winner and the model gets no hint.
        if (!code && seconds < votingSeconds)
            code = votes.winner();

        const auto output = decodeRegion(audio, code, job.context, job.model, stop);
        // Must come before the output is read: a stopped recognizer may return an empty result
        // instead of an error, which would pass for silence.
        if (stop.stop_requested())
            return std::nullopt;
        if (!output)
            return std::unexpected(TranscriptionFailure::engine(output.error()));

        if (regionVotes) {
            if (const auto voted = normalizedLanguageCode(output->language))
                votes.add(*voted, seconds);
        }
        // Short regions count here too. It is the fallback when no region voted, including when
        // the job fixed the language.
        if (!firstLanguage)
            firstLanguage = output->language;

        // Every region moves the progress on, also one that held no words.
        const QString text = collapseRepeats(stripSpecialTokens(output->text), 6, 2);
        reached = double(region.end) / totalSamples;
        if (text.isEmpty()) {
            if (job.progress)
                job.progress(partialText, reached);
            continue;
        }
        const double start = double(region.start) / sampleRate;
        const double end = double(region.end) / sampleRate;
        // Only parakeet's items are used for times. Other kinds, and a parakeet region whose items
        // yield no piece, spread their text over the whole region.
        const auto pieces = job.model.kind == ModelKind::parakeet ? timedPieces(output->items, start, end)
                                                                  : std::nullopt;
        if (pieces) {
            for (const TimedPiece &piece : *pieces)
                segments += sentenceSegments(piece.text, piece.start, piece.end);
        } else {
            segments += sentenceSegments(text, start, end);
        }
        partialText = common::joinCueText(partialText, text);
        if (job.progress)
            job.progress(partialText, reached);
    }
    // Silence after the last region is done too.
    if (job.progress && reached < 1)
        job.progress(partialText, 1.0);

    TranscriptionOutput result;
    // Rebuilt from the segments rather than taken from partialText, so the final text agrees with
    // the segments returned beside it.
    for (const store::TranscriptSegment &segment : segments)
        result.text = common::joinCueText(result.text, segment.text);
    result.language = votes.isEmpty() ? normalizedLanguageCode(firstLanguage) : votes.winner();
    result.segments = segments;
    return result;
}

} // namespace qelo::speech
