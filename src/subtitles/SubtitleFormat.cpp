/*
 * Renders cues as SRT, VTT or plain text for one track, and leaves the naming of formats to the
 * app's raw value helpers. Cues are filtered into timed lines before the format is looked at, so
 * all three formats hold the same cues.
 */
#include "subtitles/SubtitleFormat.h"

#include "jobs/SubtitleFile.h"

#include <QStringList>

namespace qelo::subtitles {

QString rawValue(SubtitleFormat format)
{
    return app::rawValue(format);
}

std::optional<SubtitleFormat> subtitleFormatFromRaw(QStringView raw)
{
    return app::fromRawValue<SubtitleFormat>(raw);
}

QString renderSubtitles(const QList<store::TranscriptSegment> &cues, SubtitleFormat format, SubtitleTrack track)
{
    QList<jobs::TimedLines> timed;
    for (const store::TranscriptSegment &cue : cues) {
        const SubtitleLines lines = linesForCue(cue, track);
        if (lines.primary || lines.secondary)
            timed.append({cue.start, cue.end, lines.joinedLines()});
    }
    switch (format) {
    case SubtitleFormat::srt:
        return jobs::subtitleFile(timed, jobs::SubtitleFileFormat::srt);
    case SubtitleFormat::vtt:
        return jobs::subtitleFile(timed, jobs::SubtitleFileFormat::vtt);
    case SubtitleFormat::txt: {
        QStringList blocks;
        for (const jobs::TimedLines &cue : std::as_const(timed))
            blocks.append(cue.lines);
        // Plain text drops the times and puts no blank line between cues.
        return blocks.join(u'\n') + u'\n';
    }
    }
    return {};
}

} // namespace qelo::subtitles
