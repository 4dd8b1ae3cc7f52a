#include "subtitles/SubtitleExporter.h"

#include "common/TimeText.h"

#include <QStringList>

namespace qelo::subtitles::SubtitleExporter {

namespace {

constexpr const char *formatNames[] = {"srt", "vtt", "txt"};

QString timingLine(const store::TranscriptSegment &cue, QStringView separator)
{
    using common::cueTimestamp;
    return cueTimestamp(cue.start, separator) + u" --> " + cueTimestamp(cue.end, separator);
}

} // namespace

QString rawValue(Format format)
{
    return QString::fromLatin1(formatNames[static_cast<int>(format)]);
}

std::optional<Format> formatFromRaw(QStringView raw)
{
    for (Format format : allFormats) {
        if (raw == QLatin1StringView(formatNames[static_cast<int>(format)]))
            return format;
    }
    return std::nullopt;
}

QString renderSubtitles(const QList<store::TranscriptSegment> &cues, Format format, SubtitleTrack track)
{
    QStringList blocks;
    for (const store::TranscriptSegment &cue : cues) {
        const SubtitleLines lines = linesForCue(cue, track);
        if (!lines.primary && !lines.secondary)
            continue;
        switch (format) {
        case Format::srt:
            blocks.append(QString::number(blocks.size() + 1) + u'\n' + timingLine(cue, u",") + u'\n'
                          + lines.joinedLines());
            break;
        case Format::vtt:
            blocks.append(timingLine(cue, u".") + u'\n' + lines.joinedLines());
            break;
        case Format::txt:
            blocks.append(lines.joinedLines());
            break;
        }
    }
    switch (format) {
    case Format::srt:
        return blocks.join(u"\n\n") + u'\n';
    case Format::vtt:
        return u"WEBVTT\n\n" + blocks.join(u"\n\n") + u'\n';
    case Format::txt:
        return blocks.join(u'\n') + u'\n';
    }
    return {};
}

} // namespace qelo::subtitles::SubtitleExporter
