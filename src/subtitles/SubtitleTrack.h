#pragma once

#include "app/SettingsEnums.h"
#include "store/TranscriptSegment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qelo::subtitles {

// Which text of a cue is shown and exported.
enum class SubtitleTrack { original, translation, bilingual };

inline constexpr SubtitleTrack allSubtitleTracks[] = {SubtitleTrack::original, SubtitleTrack::translation,
                                                      SubtitleTrack::bilingual};

QString rawValue(SubtitleTrack track);
std::optional<SubtitleTrack> subtitleTrackFromRaw(QStringView raw);

// A project's style, stored with its transcript as the JSON object {"track":"…"}.
struct SubtitleStyle
{
    SubtitleTrack track = SubtitleTrack::original;

    friend bool operator==(const SubtitleStyle &, const SubtitleStyle &) = default;
};

QByteArray encodeSubtitleStyle(SubtitleStyle style);
// Missing or damaged style data reads as the original track.
SubtitleStyle decodeSubtitleStyle(const std::optional<QByteArray> &data);

// The one or two display lines of a cue; lines are trimmed and never empty.
struct SubtitleLines
{
    std::optional<QString> primary;
    std::optional<QString> secondary;

    // The present lines joined with a line feed, the primary first; empty when neither is present.
    QString joinedLines() const;

    friend bool operator==(const SubtitleLines &, const SubtitleLines &) = default;
};

SubtitleLines linesForCue(const store::TranscriptSegment &cue, SubtitleTrack track);

// True when some segment has a translation that is not empty (a translation of spaces counts).
bool hasSubtitleTranslation(const QList<store::TranscriptSegment> &segments);

} // namespace qelo::subtitles

QELO_RAW_VALUES(qelo::subtitles::SubtitleTrack, false, {original, "original"}, {translation, "translation"},
                {bilingual, "bilingual"});
