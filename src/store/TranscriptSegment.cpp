/*
 * Turns transcript segments and speaker names into JSON bytes and back, and joins segment texts
 * into plain text. Encoding first refuses times that are not finite, then writes the bytes
 * directly; decoding parses a whole document and checks it entry by entry, so a single malformed
 * entry rejects everything. Absent and empty optional fields stay distinct on the way out and
 * back. The direct writer and the QJsonObject functions describe the same format twice, so a
 * change to one must be made in the other. The ids, their text form and the names of the kinds are
 * handled here as well.
 */
#include "store/TranscriptSegment.h"

#include "app/SettingsEnums.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

// Only this file converts: the rest of the program goes through rawValue and transcriptKindFromRaw.
QELO_RAW_VALUES(qelo::store::TranscriptKind, false, {dictation, "dictation"}, {memo, "memo"}, {file, "file"},
                {meeting, "meeting"}, {subtitle, "subtitle"});

namespace qelo::store {

namespace {

// One row per kind. The rows are found by position, so the `kind` column labels a row but takes no
// part in the lookup.
struct KindText
{
    TranscriptKind kind;
    // Passed to the translator as the disambiguation, beside the source text.
    const char *key;
    const char *defaultText;
};

// Must stand in the order of the enumerators' values: `textsOf` indexes the table with the number
// of the kind.
constexpr KindText kindTexts[] = {
    {TranscriptKind::dictation, "kind.dictation", QT_TRANSLATE_NOOP("TranscriptKind", "聽寫")},
    {TranscriptKind::memo, "kind.memo", QT_TRANSLATE_NOOP("TranscriptKind", "錄音")},
    {TranscriptKind::file, "kind.file", QT_TRANSLATE_NOOP("TranscriptKind", "檔案")},
    {TranscriptKind::meeting, "kind.meeting", QT_TRANSLATE_NOOP("TranscriptKind", "會議")},
    {TranscriptKind::subtitle, "kind.subtitle", QT_TRANSLATE_NOOP("TranscriptKind", "字幕")},
};

// No range check: a value cast from outside the enum would read past the table.
const KindText &textsOf(TranscriptKind kind)
{
    return kindTexts[static_cast<int>(kind)];
}

bool isFinite(double value)
{
    return std::isfinite(value);
}

// A missing key or null reads as absent; any other non-string value is a malformed document.
std::optional<std::optional<QString>> optionalString(const QJsonObject &object, QLatin1StringView key)
{
    // The outer optional tells whether the field is acceptable, the inner one whether it is
    // present. {"speaker": null} gives an outer value holding an empty inner one, {"speaker": 5}
    // gives no outer value, and {"speaker": ""} gives a present, empty string.
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

} // namespace

// Builds a random id from two 64-bit draws, then overwrites six bits with the version and variant
// marks, which leaves 122 random bits.
QUuid newSegmentId()
{
    QRandomGenerator *generator = QRandomGenerator::global();
    const quint64 high = generator->generate64();
    const quint64 low = generator->generate64();
    // `high` fills the first three groups (32, 16 and 16 bits) and `low` the last eight bytes,
    // highest first. The casts cut off the upper bits, so `ushort(high >> 16)` keeps just bits 16
    // to 31.
    QUuid id(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48), uchar(low >> 40),
             uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
    id.data3 = ushort((id.data3 & 0x0FFF) | 0x4000); // version 4: random
    id.data4[0] = uchar((id.data4[0] & 0x3F) | 0x80); // the RFC 4122 variant
    return id;
}

// Sets the times and the text and leaves the other fields at the type's defaults. The times are
// taken as given, without a check that `start` comes before `end`.
TranscriptSegment TranscriptSegment::make(double start, double end, QString text)
{
    TranscriptSegment segment;
    segment.start = start;
    segment.end = end;
    segment.text = std::move(text);
    return segment;
}

size_t qHash(const TranscriptWord &word, size_t seed) noexcept
{
    return qHashMulti(seed, word.text, word.start, word.end);
}

// Equal segments must hash alike, so a field may be hashed here only if equality compares it too.
// Each optional adds its `has_value` beside its content: otherwise an absent speaker and an empty
// one would give the same hash.
size_t qHash(const TranscriptSegment &segment, size_t seed) noexcept
{
    seed = qHashMulti(seed, segment.id, segment.start, segment.end, segment.text, segment.speaker.has_value(),
                      segment.speaker.value_or(QString()), segment.words.has_value(),
                      segment.translation.has_value(), segment.translation.value_or(QString()));
    // An empty range leaves the seed unchanged, so an empty word list differs from an absent one
    // only through the `has_value` mixed in above.
    if (segment.words)
        seed = qHashRange(segment.words->cbegin(), segment.words->cend(), seed);
    return seed;
}

QString rawValue(TranscriptKind kind)
{
    return app::rawValue(kind);
}

std::optional<TranscriptKind> transcriptKindFromRaw(QStringView raw)
{
    return app::fromRawValue<TranscriptKind>(raw);
}

// Without a matching translation, `translate` returns the source text, so the table's default text
// is what gets shown.
QString displayName(TranscriptKind kind)
{
    const KindText &texts = textsOf(kind);
    return QCoreApplication::translate("TranscriptKind", texts.defaultText, texts.key);
}

// QUuid writes lower-case hex digits, hence the conversion. `SegmentWriter::uuid` produces the
// same form by hand and must stay in step.
QString canonicalUuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Reads either letter case, though `canonicalUuidText` writes upper case only.
std::optional<QUuid> uuidFromCanonicalText(QStringView text)
{
    // The form is tested first because `QUuid::fromString` reports failure as a null id, which a
    // caller could mistake for a value, and because it also takes text in braces.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.matchView(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

QJsonObject toJson(const TranscriptWord &word)
{
    return {{"text", word.text}, {"start", word.start}, {"end", word.end}};
}

// Absent optionals leave their key out instead of writing null. The order of insertion does not
// matter, since QJsonObject keeps its keys sorted.
QJsonObject toJson(const TranscriptSegment &segment)
{
    QJsonObject object{{"id", canonicalUuidText(segment.id)},
                       {"start", segment.start},
                       {"end", segment.end},
                       {"text", segment.text}};
    if (segment.speaker)
        object.insert("speaker", *segment.speaker);
    if (segment.words) {
        QJsonArray words;
        for (const TranscriptWord &word : *segment.words)
            words.append(toJson(word));
        object.insert("words", words);
    }
    if (segment.translation)
        object.insert("translation", *segment.translation);
    return object;
}

std::optional<TranscriptWord> wordFromJson(const QJsonValue &value)
{
    // `toObject` on anything but an object gives an empty one, so the lookups can come before the
    // `isObject` test; missing keys come back undefined and fail the type tests.
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value("text");
    const QJsonValue start = object.value("start");
    const QJsonValue end = object.value("end");
    if (!value.isObject() || !text.isString() || !start.isDouble() || !end.isDouble())
        return std::nullopt;
    return TranscriptWord{text.toString(), start.toDouble(), end.toDouble()};
}

// Requires id, start, end and text with the right types; speaker, translation and words may be
// missing or null. Unknown keys are ignored.
std::optional<TranscriptSegment> segmentFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value("id");
    const QJsonValue start = object.value("start");
    const QJsonValue end = object.value("end");
    const QJsonValue text = object.value("text");
    if (!id.isString() || !start.isDouble() || !end.isDouble() || !text.isString())
        return std::nullopt;
    const std::optional<QUuid> uuid = uuidFromCanonicalText(id.toString());
    const auto speaker = optionalString(object, QLatin1StringView("speaker"));
    const auto translation = optionalString(object, QLatin1StringView("translation"));
    // Tests the outer optionals only: an absent speaker passes here and is copied below as an
    // empty optional.
    if (!uuid || !speaker || !translation)
        return std::nullopt;

    TranscriptSegment segment;
    segment.id = *uuid;
    segment.start = start.toDouble();
    segment.end = end.toDouble();
    segment.text = text.toString();
    segment.speaker = *speaker;
    segment.translation = *translation;

    const QJsonValue words = object.value("words");
    // An empty array gives a present but empty list, while a missing key or null leaves the words
    // absent. One bad word rejects the whole segment.
    if (words.isArray()) {
        QList<TranscriptWord> list;
        for (const QJsonValue &entry : words.toArray()) {
            const std::optional<TranscriptWord> word = wordFromJson(entry);
            if (!word)
                return std::nullopt;
            list.append(*word);
        }
        segment.words = std::move(list);
    } else if (!words.isUndefined() && !words.isNull()) {
        return std::nullopt;
    }
    return segment;
}

// Joins the texts with newlines, and the translations likewise on their own. Segments without a
// translation add no line to the second text, so its lines need not match those of the first: with
// three segments of which only the last two are translated, it has two lines against three.
SegmentTexts transcriptTexts(const QList<TranscriptSegment> &segments)
{
    // Sized first: the text of hundreds of thousands of cues is joined without being moved as it grows.
    qsizetype textLength = 0;
    qsizetype translationLength = 0;
    bool translated = false;
    for (const TranscriptSegment &segment : segments) {
        // The extra one is for the newline. This reserves one more than needed: "a" and "bc" count
        // 2 + 3 = 5, while "a\nbc" takes 4.
        textLength += segment.text.size() + 1;
        if (segment.translation) {
            translationLength += segment.translation->size() + 1;
            // A flag rather than a test of the length, so that an empty translation still counts
            // as one.
            translated = true;
        }
    }
    SegmentTexts texts;
    texts.text.reserve(textLength);
    QString translation;
    if (translated)
        translation.reserve(translationLength);
    // The index cannot tell when a separator is due here, because the first translated segment may
    // be any of them.
    bool firstTranslation = true;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment &segment = segments.at(i);
        if (i > 0)
            texts.text += u'\n';
        texts.text += segment.text;
        if (segment.translation) {
            if (!firstTranslation)
                translation += u'\n';
            translation += *segment.translation;
            firstTranslation = false;
        }
    }
    // When no segment has a translation, the field keeps its default instead of receiving an empty
    // string.
    if (translated)
        texts.translation = std::move(translation);
    return texts;
}

// JSON has no form for NaN or infinity, so `encodeSegments` asks this before anything is written.
// Word times count as well as the segment's own.
bool hasOnlyFiniteTimes(const TranscriptSegment &segment)
{
    if (!isFinite(segment.start) || !isFinite(segment.end))
        return false;
    if (segment.words) {
        for (const TranscriptWord &word : *segment.words) {
            if (!isFinite(word.start) || !isFinite(word.end))
                return false;
        }
    }
    return true;
}

namespace {

// Writes segments in the bytes QJsonDocument's compact form gives them (keys in sorted order, Qt's escapes and
// number forms), without building the document first: a long subtitle track is saved while it is edited, and
// the document of 100 000 cues took half a second to build.
class SegmentWriter
{
public:
    // The reservation only saves regrowth: 1000 segments reserve 160 000 bytes, and longer content
    // still fits by growing the buffer.
    explicit SegmentWriter(qsizetype segments) { m_json.reserve(segments * 160); }

    // Moves the buffer out, so it is called once, after `segments`.
    QByteArray take() { return std::move(m_json); }

    void segments(const QList<TranscriptSegment> &segments)
    {
        m_json += '[';
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0)
                m_json += ',';
            segment(segments[i]);
        }
        m_json += ']';
    }

private:
    // The keys are written by hand in sorted order: end, id, speaker, start, text, translation,
    // words. A new field has to go in at its sorted place, or the bytes no longer match those of
    // QJsonDocument.
    void segment(const TranscriptSegment &segment)
    {
        m_json += "{\"end\":";
        number(segment.end);
        m_json += ",\"id\":";
        uuid(segment.id);
        if (segment.speaker) {
            m_json += ",\"speaker\":";
            string(*segment.speaker);
        }
        m_json += ",\"start\":";
        number(segment.start);
        m_json += ",\"text\":";
        string(segment.text);
        if (segment.translation) {
            m_json += ",\"translation\":";
            string(*segment.translation);
        }
        if (segment.words) {
            m_json += ",\"words\":[";
            for (qsizetype i = 0; i < segment.words->size(); ++i) {
                const TranscriptWord &word = segment.words->at(i);
                m_json += i > 0 ? ",{\"end\":" : "{\"end\":";
                number(word.end);
                m_json += ",\"start\":";
                number(word.start);
                m_json += ",\"text\":";
                string(word.text);
                m_json += '}';
            }
            m_json += ']';
        }
        m_json += '}';
    }

    // Qt keeps a whole number up to 2^53 (but negative zero) as an integer, written without an exponent.
    void number(double value)
    {
        // The bound also keeps the cast to qint64 in range. 3.0 is written as 3 and 1.5 takes the
        // other branch, as does negative zero, whose sign the cast would lose.
        const bool whole = std::trunc(value) == value && std::abs(value) <= 9007199254740992.0;
        if (whole && !(value == 0 && std::signbit(value)))
            m_json += QByteArray::number(qint64(value));
        else
            m_json += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    }

    // The canonical upper-case form, as canonicalUuidText gives it.
    void uuid(const QUuid &id)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        // The sixteen bytes come in the order the text shows them, so a hyphen before bytes 4, 6,
        // 8 and 10 gives the groups of 8, 4, 4, 4 and 12 digits.
        const QByteArray bytes = id.toRfc4122();
        m_json += '"';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                m_json += '-';
            // The cast to uchar matters where char is signed: a byte such as 0xAF would otherwise
            // be negative and index before the table.
            m_json += digits[uchar(bytes[i]) >> 4];
            m_json += digits[uchar(bytes[i]) & 0xf];
        }
        m_json += '"';
    }

    // Text as UTF-8 but for quotes, backslashes and control characters, which take JSON's escapes, and a
    // surrogate without its partner, which Qt's writer escapes too.
    void string(QStringView text)
    {
        m_json += '"';
        // Start of the run not yet written. Plain text is converted a run at a time: for a"b, the
        // quote at index 1 writes the run "a", then its escape, and moves the start to 2; the last
        // run "b" follows after the loop.
        qsizetype plainFrom = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                // Steps over both halves, which keeps the pair inside one run; converted apart,
                // they could not form their UTF-8 character.
                ++i;
                continue;
            }
            if (unit >= 0x20 && unit != u'"' && unit != u'\\' && !QChar::isSurrogate(unit))
                continue;
            m_json += text.sliced(plainFrom, i - plainFrom).toUtf8();
            escape(unit);
            plainFrom = i + 1;
        }
        m_json += text.sliced(plainFrom).toUtf8();
        m_json += '"';
    }

    void escape(char16_t unit)
    {
        switch (unit) {
        case u'"': m_json += "\\\""; return;
        case u'\\': m_json += "\\\\"; return;
        case u'\b': m_json += "\\b"; return;
        case u'\f': m_json += "\\f"; return;
        case u'\n': m_json += "\\n"; return;
        case u'\r': m_json += "\\r"; return;
        case u'\t': m_json += "\\t"; return;
        }
        static constexpr char digits[] = "0123456789abcdef";
        m_json += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            m_json += digits[(unit >> shift) & 0xf];
    }

    QByteArray m_json;
};

} // namespace

// Gives no bytes at all if any time is not finite. An empty list passes and becomes [].
std::optional<QByteArray> encodeSegments(const QList<TranscriptSegment> &segments)
{
    if (!std::ranges::all_of(segments, hasOnlyFiniteTimes))
        return std::nullopt;
    SegmentWriter writer(segments.size());
    writer.segments(segments);
    return writer.take();
}

// All or nothing: a parse error, a root that is not an array or one bad segment gives no list.
// Empty data is a parse error, whereas [] decodes to an empty list. Neither the order of the times
// nor repeated ids are checked.
std::optional<QList<TranscriptSegment>> decodeSegments(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<TranscriptSegment> segments;
    const QJsonArray array = document.array();
    segments.reserve(array.size());
    for (const QJsonValue &entry : array) {
        std::optional<TranscriptSegment> segment = segmentFromJson(entry);
        if (!segment)
            return std::nullopt;
        segments.append(std::move(*segment));
    }
    return segments;
}

// Needs no direct writer like that of the segments: the object is built and written compactly, and
// an empty map becomes {}.
QByteArray encodeSpeakerNames(const QMap<QString, QString> &names)
{
    QJsonObject object;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QMap<QString, QString>> decodeSpeakerNames(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QMap<QString, QString> names;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not a string rejects the whole map; an empty string is kept as a name.
        if (!it.value().isString())
            return std::nullopt;
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

} // namespace qelo::store
