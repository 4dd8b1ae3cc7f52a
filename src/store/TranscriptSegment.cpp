#include "store/TranscriptSegment.h"

#include "app/SettingsEnums.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

// Only this file converts: the rest of the program goes through rawValue and transcriptKindFromRaw.
QELO_RAW_VALUES(qelo::store::TranscriptKind, false, {dictation, "dictation"}, {memo, "memo"}, {file, "file"},
                {meeting, "meeting"}, {subtitle, "subtitle"});

namespace qelo::store {

namespace {

struct KindText
{
    TranscriptKind kind;
    const char *key;
    const char *defaultText;
};

constexpr KindText kindTexts[] = {
    {TranscriptKind::dictation, "kind.dictation", QT_TRANSLATE_NOOP("TranscriptKind", "聽寫")},
    {TranscriptKind::memo, "kind.memo", QT_TRANSLATE_NOOP("TranscriptKind", "錄音")},
    {TranscriptKind::file, "kind.file", QT_TRANSLATE_NOOP("TranscriptKind", "檔案")},
    {TranscriptKind::meeting, "kind.meeting", QT_TRANSLATE_NOOP("TranscriptKind", "會議")},
    {TranscriptKind::subtitle, "kind.subtitle", QT_TRANSLATE_NOOP("TranscriptKind", "字幕")},
};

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
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

} // namespace

QUuid newSegmentId()
{
    QRandomGenerator *generator = QRandomGenerator::global();
    const quint64 high = generator->generate64();
    const quint64 low = generator->generate64();
    QUuid id(uint(high >> 32), ushort(high >> 16), ushort(high), uchar(low >> 56), uchar(low >> 48), uchar(low >> 40),
             uchar(low >> 32), uchar(low >> 24), uchar(low >> 16), uchar(low >> 8), uchar(low));
    id.data3 = ushort((id.data3 & 0x0FFF) | 0x4000); // version 4: random
    id.data4[0] = uchar((id.data4[0] & 0x3F) | 0x80); // the RFC 4122 variant
    return id;
}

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

size_t qHash(const TranscriptSegment &segment, size_t seed) noexcept
{
    seed = qHashMulti(seed, segment.id, segment.start, segment.end, segment.text, segment.speaker.has_value(),
                      segment.speaker.value_or(QString()), segment.words.has_value(),
                      segment.translation.has_value(), segment.translation.value_or(QString()));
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

QString displayName(TranscriptKind kind)
{
    const KindText &texts = textsOf(kind);
    return QCoreApplication::translate("TranscriptKind", texts.defaultText, texts.key);
}

QString canonicalUuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromCanonicalText(QStringView text)
{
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
    const QJsonObject object = value.toObject();
    const QJsonValue text = object.value("text");
    const QJsonValue start = object.value("start");
    const QJsonValue end = object.value("end");
    if (!value.isObject() || !text.isString() || !start.isDouble() || !end.isDouble())
        return std::nullopt;
    return TranscriptWord{text.toString(), start.toDouble(), end.toDouble()};
}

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

std::optional<QByteArray> encodeSegments(const QList<TranscriptSegment> &segments)
{
    QJsonArray array;
    for (const TranscriptSegment &segment : segments) {
        if (!hasOnlyFiniteTimes(segment))
            return std::nullopt;
        array.append(toJson(segment));
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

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
        if (!it.value().isString())
            return std::nullopt;
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

} // namespace qelo::store
