/*
 * Turns cues into the text of a whole SRT, VTT or plain text file, and formats into their names
 * and back. Rendering first reduces the cues to timed lines for the chosen track, then passes them
 * to the shared SRT and VTT writer or joins them without times.
 */
#include "subtitles/SubtitleExporter.h"

#include "jobs/SubtitleFile.h"

#include <QStringList>

namespace qelo::subtitles::SubtitleExporter {

namespace {

// Indexed by the enum's value, so the order must be that of `Format`.
constexpr const char *formatNames[] = {"srt", "vtt", "txt"};

} // namespace

QString rawValue(Format format)
{
    return QString::fromLatin1(formatNames[static_cast<int>(format)]);
}

std::optional<Format> formatFromRaw(QStringView raw)
{
    for (Format format : allFormats) {
        // The match is exact: "SRT" in capitals finds no format.
        if (raw == QLatin1StringView(formatNames[static_cast<int>(format)]))
            return format;
    }
    return std::nullopt;
}

QString renderSubtitles(const QList<store::TranscriptSegment> &cues, Format format, SubtitleTrack track)
{
    QList<jobs::TimedLines> timed;
    for (const store::TranscriptSegment &cue : cues) {
        const SubtitleLines lines = linesForCue(cue, track);
        if (lines.primary || lines.secondary)
            timed.append({cue.start, cue.end, lines.joinedLines()});
    }
    switch (format) {
    case Format::srt:
        return jobs::subtitleFile(timed, jobs::SubtitleFileFormat::srt);
    case Format::vtt:
        return jobs::subtitleFile(timed, jobs::SubtitleFileFormat::vtt);
    case Format::txt: {
        QStringList blocks;
        for (const jobs::TimedLines &cue : std::as_const(timed))
            blocks.append(cue.lines);
        // With no lines to write, the text is still one line feed.
        return blocks.join(u'\n') + u'\n';
    }
    }
    return {};
}

} // namespace qelo::subtitles::SubtitleExporter
