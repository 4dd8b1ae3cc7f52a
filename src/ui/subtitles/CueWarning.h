#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The warning a cue row shows when its text is read too fast or its lines are too long.
namespace qelo::ui::subtitles {

struct CueWarning
{
    QString title;
    QString message;

    friend bool operator==(const CueWarning &, const CueWarning &) = default;
};
// "太快" when the text is read faster than its limit, else "太長" when a line is longer than its limit.
std::optional<CueWarning> cueWarning(const QString &text, double start, double end, int maxChars);
// The titles of the warnings cueWarning gives: too fast, too long.
QStringList cueWarningTitles();

} // namespace qelo::ui::subtitles
