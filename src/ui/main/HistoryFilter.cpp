/*
 * Decides which transcripts pass the page's filter and what an empty result means. matchesFilter
 * checks the kind first and leaves the text test to containsSearch, so both conditions must hold.
 */
#include "ui/main/HistoryFilter.h"

#include "store/Transcript.h"

#include <QCoreApplication>

namespace qelo::ui {

bool containsSearch(QStringView search, QStringView text, QStringView title, std::optional<QStringView> translation)
{
    // An empty search lets everything pass, even a transcript with no text.
    if (search.isEmpty())
        return true;
    return text.contains(search, Qt::CaseInsensitive) || title.contains(search, Qt::CaseInsensitive)
           || (translation && translation->contains(search, Qt::CaseInsensitive));
}

bool matchesFilter(const store::Transcript &transcript, const HistoryFilter &filter)
{
    if (filter.kind && transcript.kind() != *filter.kind)
        return false;
    // Kept in a local because the view passed below points into this string.
    const std::optional<QString> translation = transcript.translatedText();
    return containsSearch(filter.search, transcript.text(), transcript.title(),
                          translation ? std::optional<QStringView>(*translation) : std::nullopt);
}

HistoryEmptyState historyEmptyState(bool filteredIsEmpty, const HistoryFilter &filter)
{
    if (!filteredIsEmpty)
        return HistoryEmptyState::none;
    // An active filter may be hiding records, so only an inactive one can report that there are
    // none.
    return filter.isActive() ? HistoryEmptyState::noMatches : HistoryEmptyState::noRecords;
}

QList<KindOption> historyKindOptions()
{
    QList<KindOption> options{{std::nullopt, QCoreApplication::translate("HistoryView", "全部")}};
    for (store::TranscriptKind kind : store::allTranscriptKinds)
        options.append({kind, store::displayName(kind)});
    return options;
}

} // namespace qelo::ui
