#pragma once

#include "store/StoreContext.h"
#include "ui/main/TranscriptSearchThread.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace qelo::ui {

// The transcripts of one library list, newest first, as a list model over the store. Only the identities
// of the listed transcripts are held; a row's record is loaded when the row is first shown, so a library of
// 100 000 transcripts costs what its visible rows cost. The list follows the store: after a save it looks at
// the store again and tells the view which rows came and went, so that the user's selection and scroll
// position stay where they were. A new search or kind starts the list afresh.
//
// Searching a stored library runs on a thread of its own, so a keystroke never waits for the store: the rows
// shown stay until the search's result replaces them, and only the last search asked for is ever shown. A
// store kept in memory is searched at once.
class TranscriptListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        RecordIdRole = Qt::UserRole + 1, // store::RecordId
        TitledRole,                      // bool: a titled row (memo, file, meeting, subtitle project)
        DisplayTitleRole,
        SnippetRole,
        TextRole,
        MetaLineRole,
        SearchRole,                      // QString: the search the rows were found with, to mark in them
    };

    TranscriptListModel(store::StoreContext *context, store::TranscriptQuery query, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Narrows the list: a kind (History's select; none for all) and a search text used as typed.
    void setFilter(std::optional<store::TranscriptKind> kind, const QString &search);
    // Whether the facts line starts with the kind's name.
    void setShowKind(bool showKind);

    store::RecordId recordId(int row) const;
    // The row's record, loaded on demand; null when it has gone or cannot be read.
    store::Transcript *transcript(int row) const;
    // Whether the row's record cannot be read from the store (a damaged part of the file): the row says so
    // instead of showing blank.
    bool isUnreadable(int row) const;
    // The row of a transcript; -1 when the list does not hold it.
    int rowOf(const store::RecordId &id) const;

    // Looks at the store again; runs by itself after every save that touched transcripts.
    void refresh();

    // Whether a search is running whose result the list will show (its first page may show already).
    bool isSearching() const { return m_searching; }
    // Whether the rows shown are those of the current kind and search (the first page of a search at least).
    bool showsCurrentFilter() const { return !m_replacing; }

signals:
    void searchingChanged(bool searching);
    // The list was started afresh (a new filter, or a change too large to tell row by row): the view's
    // selection is gone and the page selects its transcript again.
    void listReplaced();

private:
    // Reads the list's transcripts for the current kind and search; `replacing`: the list starts afresh.
    void look(bool replacing);
    void show(quint64 generation, const std::expected<QList<store::RecordId>, store::StoreError> &ids);
    void showFirstPage(quint64 generation, const QList<store::RecordId> &ids);
    void setSearching(bool searching);
    void replaceAll(const QList<qint64> &rows);
    bool applyDifference(const QList<qint64> &rows);
    void loadOneByOne(const QList<store::RecordId> &page) const;
    QVariant unreadableRowData(int role) const;

    QPointer<store::StoreContext> m_context;
    store::TranscriptQuery m_query;
    QString m_search;
    bool m_showKind = false;
    QList<qint64> m_rows; // the transcripts' row keys in list order
    QTimer m_searchRefresh;
    std::unique_ptr<TranscriptSearchThread> m_searcher; // none for a store kept in memory
    bool m_searcherIndexed = false;                     // whether m_searcher reads the search index
    quint64 m_generation = 0; // of the last look asked for; results of earlier ones are dropped
    bool m_replacing = false; // the last filter change is not shown yet
    bool m_searching = false;
    // Records already loaded for their rows; the store owns them.
    mutable QHash<qint64, QPointer<store::Transcript>> m_loaded;
    mutable QSet<qint64> m_unreadable; // rows whose records failed to load on their own
};

} // namespace qelo::ui
