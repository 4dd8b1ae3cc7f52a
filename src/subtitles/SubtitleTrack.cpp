/*
 * Picks the lines a cue shows for a chosen track, and stores that choice as JSON bytes. Cue text
 * is trimmed before the empty check, so an absent optional is the one sign of a missing line.
 * Decoding reports no errors: whatever it cannot use becomes the default style.
 */
#include "subtitles/SubtitleTrack.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qelo::subtitles {

namespace {

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString rawValue(SubtitleTrack track)
{
    return app::rawValue(track);
}

std::optional<SubtitleTrack> subtitleTrackFromRaw(QStringView raw)
{
    return app::fromRawValue<SubtitleTrack>(raw);
}

QByteArray encodeSubtitleStyle(SubtitleStyle style)
{
    return QJsonDocument(QJsonObject{{"track", rawValue(style.track)}}).toJson(QJsonDocument::Compact);
}

SubtitleStyle decodeSubtitleStyle(const std::optional<QByteArray> &data)
{
    if (!data)
        return {};
    // Bytes that do not parse give a null document whose object is empty, so the lookup is
    // harmless before the check below.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    const QJsonValue track = document.object().value("track");
    if (!document.isObject() || !track.isString())
        return {};
    return SubtitleStyle{subtitleTrackFromRaw(track.toString()).value_or(SubtitleTrack::original)};
}

QString SubtitleLines::joinedLines() const
{
    if (primary && secondary)
        return *primary + u'\n' + *secondary;
    return primary.value_or(secondary.value_or(QString()));
}

SubtitleLines linesForCue(const store::TranscriptSegment &cue, SubtitleTrack track)
{
    std::optional<QString> text = nonEmpty(cue.text.trimmed());
    std::optional<QString> translation = nonEmpty(cue.translation.value_or(QString()).trimmed());
    switch (track) {
    case SubtitleTrack::original:
        return {text, std::nullopt};
    case SubtitleTrack::translation:
        return {translation, std::nullopt};
    case SubtitleTrack::bilingual:
        // A cue with only a translation leaves the primary empty here; joinedLines then returns
        // the translation alone, without a leading line feed.
        return {text, translation};
    }
    return {};
}

bool hasSubtitleTranslation(const QList<store::TranscriptSegment> &segments)
{
    // The text is not trimmed, so a translation of spaces counts here although linesForCue makes
    // no line of it.
    return std::any_of(segments.cbegin(), segments.cend(), [](const store::TranscriptSegment &segment) {
        return segment.translation && !segment.translation->isEmpty();
    });
}

} // namespace qelo::subtitles
