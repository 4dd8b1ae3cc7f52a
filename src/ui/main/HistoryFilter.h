#pragma once

#include "store/TranscriptSegment.h"

#include <QString>

#include <optional>

namespace qelo::store {
class Transcript;
}

namespace qelo::ui {

// The History page's narrowing of the list: a kind (none for all) and a search text used as typed.
struct HistoryFilter
{
    std::optional<store::TranscriptKind> kind;
    QString search;

    bool isActive() const { return kind.has_value() || !search.isEmpty(); }
    friend bool operator==(const HistoryFilter &, const HistoryFilter &) = default;
};

// Whether the search text occurs, ignoring case, in any of the texts; also the search of the History list.
bool containsSearch(QStringView search, QStringView text, QStringView title, std::optional<QStringView> translation);
// Whether a transcript passes the kind (an unknown kind counts as a dictation) and the search (in the text,
// else the title, else the translation).
bool matchesFilter(const store::Transcript &transcript, const HistoryFilter &filter);

// What the History list shows when the filtered list is empty.
enum class HistoryEmptyState { none, noMatches, noRecords };
HistoryEmptyState historyEmptyState(bool filteredIsEmpty, const HistoryFilter &filter);

// The kind select's options in order, none first ("全部").
struct KindOption
{
    std::optional<store::TranscriptKind> kind;
    QString title;
};
QList<KindOption> historyKindOptions();

} // namespace qelo::ui
