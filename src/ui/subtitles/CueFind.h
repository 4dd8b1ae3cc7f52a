#pragma once

#include "subtitles/CueList.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// Finding cues: the find bar's count, the empty list's text and the rows a search leaves in the list.
namespace qelo::ui::subtitles {

// The find bar's count text ("" while the query is empty) and the list filter.
QString findCountText(const QString &findText, qsizetype matches);
// What the cue list says when a search leaves it empty; none while no search filters it.
std::optional<QString> emptyFindText(bool filtering, const QString &findText);
struct FindFilter
{
    bool active = false;
    QSet<QUuid> matches;
};
FindFilter findFilter(bool showFind, const QString &findText, const QSet<QUuid> &matches);
// Indices of the rows the list shows, in cue order; each keeps its number in the full list.
QList<qsizetype> visibleRows(const qelo::subtitles::CueList &cues, const FindFilter &filter);

} // namespace qelo::ui::subtitles
