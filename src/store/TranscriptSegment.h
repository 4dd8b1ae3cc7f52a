#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace qelo::store {

// Times are seconds from the start of the transcript's media, as everywhere in the program.
struct TranscriptWord
{
    QString text;
    double start = 0;
    double end = 0;

    friend bool operator==(const TranscriptWord &, const TranscriptWord &) = default;
};

// A new random (version 4) id for a segment. Drawn from the program's securely seeded generator rather than
// from the system for each id: ids only have to be unique, and imports make a hundred thousand at once.
QUuid newSegmentId();

// The timed unit of text that recognition produces and every later step edits, stores and exports.
// A word list that is present but empty is distinct from no word list.
struct TranscriptSegment
{
    QUuid id = newSegmentId();
    double start = 0;
    double end = 0;
    QString text;
    std::optional<QString> speaker;
    std::optional<QList<TranscriptWord>> words;
    std::optional<QString> translation;

    static TranscriptSegment make(double start, double end, QString text);

    friend bool operator==(const TranscriptSegment &, const TranscriptSegment &) = default;
};

size_t qHash(const TranscriptWord &word, size_t seed = 0) noexcept;
size_t qHash(const TranscriptSegment &segment, size_t seed = 0) noexcept;

enum class TranscriptKind { dictation, memo, file, meeting, subtitle };

inline constexpr TranscriptKind allTranscriptKinds[] = {TranscriptKind::dictation, TranscriptKind::memo,
                                                        TranscriptKind::file, TranscriptKind::meeting,
                                                        TranscriptKind::subtitle};

QString rawValue(TranscriptKind kind);
std::optional<TranscriptKind> transcriptKindFromRaw(QStringView raw);
QString displayName(TranscriptKind kind);

// The canonical identifier text: 36 characters, hyphenated, upper-case hexadecimal.
QString canonicalUuidText(const QUuid &id);
// Accepts the 36-character hyphenated form in either letter case and nothing else.
std::optional<QUuid> uuidFromCanonicalText(QStringView text);

QJsonObject toJson(const TranscriptWord &word);
QJsonObject toJson(const TranscriptSegment &segment);
std::optional<TranscriptWord> wordFromJson(const QJsonValue &value);
std::optional<TranscriptSegment> segmentFromJson(const QJsonValue &value);

// Whether every time of the segment and its words is a finite number, as the stored form requires.
bool hasOnlyFiniteTimes(const TranscriptSegment &segment);

// A transcript's text and translation as its segments give them: each segment's text on a line of its own, and
// each translated segment's translation on a line of its own; no translation when no segment has one.
struct SegmentTexts
{
    QString text;
    std::optional<QString> translation;
};
SegmentTexts transcriptTexts(const QList<TranscriptSegment> &segments);

// The stored segment list: a compact UTF-8 JSON array. Encoding refuses (nullopt) a list holding a time that
// is not a finite number, since JSON cannot carry it and a stored list must always read back. Decoding fails
// whole: one bad segment gives nullopt, never a partial list.
std::optional<QByteArray> encodeSegments(const QList<TranscriptSegment> &segments);
std::optional<QList<TranscriptSegment>> decodeSegments(const QByteArray &data);

// The stored speaker-name map: speaker id → display name, as a JSON object.
QByteArray encodeSpeakerNames(const QMap<QString, QString> &names);
std::optional<QMap<QString, QString>> decodeSpeakerNames(const QByteArray &data);

} // namespace qelo::store
