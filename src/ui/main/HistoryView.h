#pragma once

#include "ui/main/HistoryFilter.h"
#include "ui/main/LibraryPage.h"

namespace qelo::design {
class EmptyState;
class QelSelect;
class SearchField;
} // namespace qelo::design

namespace qelo::ui {

class TranscriptList;

// The "紀錄" section: every transcript, newest first, narrowed by a search text and a kind, with the selected
// one shown beside the list. The selection stays open when a filter hides its row.
class HistoryView : public LibraryPage
{
    Q_OBJECT

public:
    explicit HistoryView(const LibraryServices &services, QWidget *parent = nullptr);

    HistoryFilter filter() const { return m_filter; }
    void setSearch(const QString &search);
    void setKind(std::optional<store::TranscriptKind> kind);
    void clearFilters();

    // What the list shows when it is empty; none while it has rows.
    HistoryEmptyState emptyState() const { return m_emptyState; }

    TranscriptList *list() const { return m_list; }
    design::SearchField *searchField() const { return m_search; }
    design::QelSelect *kindSelect() const { return m_kind; }

private:
    // Marks what the search found in the shown transcript's text.
    void markSearch();
    void applyFilter();
    void refreshEmptyState();

    HistoryFilter m_filter;
    design::SearchField *m_search;
    design::QelSelect *m_kind;
    TranscriptList *m_list;
    QWidget *m_listArea;
    QPointer<QWidget> m_empty;
    HistoryEmptyState m_emptyState = HistoryEmptyState::none;
};

} // namespace qelo::ui
