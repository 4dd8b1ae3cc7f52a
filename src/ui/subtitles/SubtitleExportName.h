#pragma once

#include "subtitles/SubtitleFormat.h"
#include "subtitles/SubtitleTrack.h"

#include <QString>

#include <optional>

// The file name and folder the export dialog proposes.
namespace qelo::ui::subtitles {

using qelo::subtitles::SubtitleTrack;

// The proposed export file name: base, track suffix, extension. Never holds "/", NUL or control characters.
QString exportBaseName(const std::optional<QString> &sourceName, const QString &displayTitle);
QString exportFileName(const QString &baseName, SubtitleTrack track, const std::optional<QString> &translationLanguage,
                       qelo::subtitles::SubtitleFormat format);
// The folder of the project's source file, or none.
std::optional<QString> sourceFolder(const std::optional<QString> &sourcePath);

} // namespace qelo::ui::subtitles
