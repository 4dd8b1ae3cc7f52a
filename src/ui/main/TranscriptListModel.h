#pragma once

#include "store/StoreContext.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace qelo::ui {

// The transcripts of one library list, newest first, as a list model over the store. Only the identities
// of the listed transcripts are held; a row's record is loaded when the row is first shown, so a library of
// 100 000 transcripts costs what its visible rows cost. The list follows the store: after a save it looks at
// the store again and tells the view which rows came and went, so that the user's selection and scroll
// position stay where they were. A new search or kind starts the list afresh.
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
    };

    TranscriptListModel(store::StoreContext *context, store::TranscriptQuery query, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Narrows the list: a kind (History's select; none for all) and a search text used as typed.
    void setFilter(std::optional<store::TranscriptKind> kind, const QString &search);
    // Whether the facts line starts with the kind's name.
    void setShowKind(bool showKind);

    store::RecordId recordId(int row) const;
    // The row's record, loaded on demand; null when it has gone.
    store::Transcript *transcript(int row) const;
    // The row of a transcript; -1 when the list does not hold it.
    int rowOf(const store::RecordId &id) const;

    // Looks at the store again; runs by itself after every save that touched transcripts.
    void refresh();

signals:
    // The list was started afresh (a new filter, or a change too large to tell row by row): the view's
    // selection is gone and the page selects its transcript again.
    void listReplaced();

private:
    void replaceAll(const QList<qint64> &rows);
    bool applyDifference(const QList<qint64> &rows);

    QPointer<store::StoreContext> m_context;
    store::TranscriptQuery m_query;
    QString m_search;
    bool m_showKind = false;
    QList<qint64> m_rows; // the transcripts' row keys in list order
    QTimer m_searchRefresh;
    // Records already loaded for their rows; the store owns them.
    mutable QHash<qint64, QPointer<store::Transcript>> m_loaded;
};

} // namespace qelo::ui
