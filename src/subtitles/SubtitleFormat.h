#pragma once

#include "store/TranscriptSegment.h"
#include "subtitles/SubtitleTrack.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelo::subtitles {

// The raw value is also the file-name extension.
enum class SubtitleFormat { srt, vtt, txt };

inline constexpr SubtitleFormat allSubtitleFormats[] = {SubtitleFormat::srt, SubtitleFormat::vtt, SubtitleFormat::txt};

QString rawValue(SubtitleFormat format);
std::optional<SubtitleFormat> subtitleFormatFromRaw(QStringView raw);

// The whole file for one track. Cues without a line for the track are left out; SRT numbers count only the
// cues written. The text ends with one line feed.
QString renderSubtitles(const QList<store::TranscriptSegment> &cues, SubtitleFormat format, SubtitleTrack track);

} // namespace qelo::subtitles

QELO_RAW_VALUES(qelo::subtitles::SubtitleFormat, false, {srt, "srt"}, {vtt, "vtt"}, {txt, "txt"});
