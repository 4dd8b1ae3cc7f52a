/*
 * Makes the find bar's texts and picks the cues to list: findFilter turns the bar's state into a
 * filter, and visibleRows applies it.
 */
#include "ui/subtitles/CueFind.h"

#include <QCoreApplication>

namespace qelo::ui::subtitles {

QString findCountText(const QString &findText, qsizetype matches)
{
    if (findText.isEmpty())
        return {};
    return QCoreApplication::translate("SubtitleEditor", "%1 句").arg(matches);
}

std::optional<QString> emptyFindText(bool filtering, const QString &findText)
{
    if (!filtering || findText.isEmpty())
        return std::nullopt;
    return QCoreApplication::translate("SubtitleEditor", "沒有字幕包含「%1」").arg(findText);
}

FindFilter findFilter(bool showFind, const QString &findText, const QSet<QUuid> &matches)
{
    FindFilter filter;
    // An open bar without text leaves the filter inactive, so every cue stays listed; text without
    // matches lists none.
    filter.active = showFind && !findText.isEmpty();
    if (showFind)
        filter.matches = matches;
    return filter;
}

// The rows are ascending indexes into `cues`, so they hold only until cues are added, removed or
// moved.
QList<qsizetype> visibleRows(const qelo::subtitles::CueList &cues, const FindFilter &filter)
{
    QList<qsizetype> rows;
    rows.reserve(filter.active ? filter.matches.size() : cues.size());
    for (qsizetype i = 0; i < cues.size(); ++i) {
        if (!filter.active || filter.matches.contains(cues.at(i).id))
            rows.append(i);
    }
    return rows;
}

} // namespace qelo::ui::subtitles
