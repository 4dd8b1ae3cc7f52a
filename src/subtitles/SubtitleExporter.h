#pragma once

#include "store/TranscriptSegment.h"
#include "subtitles/SubtitleTrack.h"

#include <QList>
#include <QString>

#include <optional>

namespace qelo::subtitles::SubtitleExporter {

// The raw value is also the file-name extension.
enum class Format { srt, vtt, txt };

inline constexpr Format allFormats[] = {Format::srt, Format::vtt, Format::txt};

QString rawValue(Format format);
std::optional<Format> formatFromRaw(QStringView raw);

// The whole file for one track. Cues without a line for the track are left out; SRT numbers count only the
// cues written. The text ends with one line feed.
QString renderSubtitles(const QList<store::TranscriptSegment> &cues, Format format, SubtitleTrack track);

} // namespace qelo::subtitles::SubtitleExporter

QELO_RAW_VALUES(qelo::subtitles::SubtitleExporter::Format, false, {srt, "srt"}, {vtt, "vtt"}, {txt, "txt"});
