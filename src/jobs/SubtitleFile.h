#pragma once

#include <QList>
#include <QString>

namespace qelo::jobs {

// One cue of a subtitle file: when it shows and the lines it shows (joined by line feeds).
struct TimedLines
{
    double start = 0;
    double end = 0;
    QString lines;
};

enum class SubtitleFileFormat { srt, vtt };

// The whole SRT or WebVTT file for `cues`, in order: SRT blocks numbered from 1, WebVTT after its "WEBVTT"
// header; blocks separated by one empty line, the text ending with one line feed.
QString subtitleFile(const QList<TimedLines> &cues, SubtitleFileFormat format);

} // namespace qelo::jobs
