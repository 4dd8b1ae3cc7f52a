/*
 * Judges a cue's text against limits worked out from that text, speed before line length, so at
 * most one warning comes back.
 */
#include "ui/subtitles/CueWarning.h"

#include "subtitles/Characters.h"
#include "subtitles/ReadingLimits.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace qelo::ui::subtitles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SubtitleEditor", text);
}

} // namespace

QStringList cueWarningTitles()
{
    return {tr("太快"), tr("太長")};
}

std::optional<CueWarning> cueWarning(const QString &text, double start, double end, int maxChars)
{
    using namespace qelo::subtitles;
    const qsizetype visible = visibleCharacterCount(text);
    const double length = end - start;
    // A zero or negative length gives speed 0 instead of a meaningless division.
    const double speed = length > 0 ? double(visible) / length : 0;
    if (visible > 0 && speed > readingSpeedLimit(text)) {
        // Rounding is for display only: 31 characters in 2.5 s are compared as 12.4 and shown as
        // 12.
        return CueWarning{cueWarningTitles().at(0), QCoreApplication::translate("SubtitleEditor",
                                                                    "每秒 %1 字，觀眾可能來不及看。可以延長時間或刪減文字。")
                                          .arg(qint64(std::round(speed)))};
    }
    const qsizetype limit = maxLineLength(text, maxChars);
    qsizetype longest = 0;
    for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts))
        longest = std::max(longest, characters(line).size());
    // A line exactly at the limit passes; line breaks themselves are not counted.
    if (longest > limit)
        return CueWarning{cueWarningTitles().at(1), QCoreApplication::translate("SubtitleEditor", "超過每行 %1 字。可以分割或刪減。").arg(limit)};
    return std::nullopt;
}

} // namespace qelo::ui::subtitles
