/*
 * Renders timed cues as SRT or WebVTT text, building one block per cue and joining them at the
 * end.
 */
#include "jobs/SubtitleFile.h"

#include "common/TimeText.h"

#include <QStringList>

namespace qelo::jobs {

QString subtitleFile(const QList<TimedLines> &cues, SubtitleFileFormat format)
{
    const bool srt = format == SubtitleFileFormat::srt;
    const QStringView separator = srt ? u"," : u".";
    QStringList blocks;
    blocks.reserve(cues.size());
    for (const TimedLines &cue : cues) {
        QString block = common::cueTimestamp(cue.start, separator) + u" --> " + common::cueTimestamp(cue.end, separator)
                        + u'\n' + cue.lines;
        // The number comes from the blocks already appended, so the first cue finds 0 and gets 1.
        if (srt)
            block.prepend(QString::number(blocks.size() + 1) + u'\n');
        blocks.append(block);
    }
    const QString body = blocks.join(u"\n\n") + u'\n';
    return srt ? body : u"WEBVTT\n\n" + body;
}

} // namespace qelo::jobs
