#include "ui/main/TranscriptListModel.h"

#include "store/Transcript.h"
#include "ui/main/RowTexts.h"

#include <QSet>

#include <utility>

namespace qelo::ui {

namespace {

// Beyond this many separate runs of rows coming or going, one reset is cheaper for the view than the
// signals row run by row.
constexpr int mostRunsToTell = 64;

constexpr std::chrono::milliseconds searchRefreshDelay{250};
constexpr int loadedTogether = 32; // rows whose records one read loads: more than a tall window shows

QList<qint64> rowKeys(const QList<store::RecordId> &ids)
{
    QList<qint64> rows;
    rows.reserve(ids.size());
    for (const store::RecordId &id : ids)
        rows.append(id.row);
    return rows;
}

} // namespace

TranscriptListModel::TranscriptListModel(store::StoreContext *context, store::TranscriptQuery query, QObject *parent)
    : QAbstractListModel(parent)
    , m_context(context)
    , m_query(std::move(query))
{
    if (const auto ids = m_context->transcriptIds(m_query))
        m_rows = rowKeys(*ids);
    // While a search narrows the list, looking at the store again means searching every transcript; saves
    // that follow each other (an edit in the detail view saves at every change) are then taken together.
    // The rows themselves show an edit at once.
    m_searchRefresh.setSingleShot(true);
    m_searchRefresh.setInterval(searchRefreshDelay);
    connect(&m_searchRefresh, &QTimer::timeout, this, &TranscriptListModel::refresh);
    connect(context, &store::StoreContext::changed, this, [this](const QList<store::Entity> &entities) {
        if (!entities.contains(store::Entity::transcript))
            return;
        if (m_search.isEmpty()) {
            refresh();
        } else {
            m_searchRefresh.start();
            if (!m_rows.isEmpty())
                emit dataChanged(index(0), index(rowCount() - 1));
        }
    });
}

int TranscriptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TranscriptListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == RecordIdRole)
        return QVariant::fromValue(recordId(index.row()));
    if (role == SearchRole)
        return m_search.trimmed();
    const store::Transcript *record = transcript(index.row());
    if (!record)
        return isUnreadable(index.row()) ? unreadableRowData(role) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case DisplayTitleRole: return record->displayTitle();
    case Qt::AccessibleTextRole: return record->displayTitle() + u'\n' + rowMetaLine(*record, m_showKind);
    case TitledRole: return isTitledRow(*record);
    case SnippetRole: return rowSnippet(*record);
    case TextRole: return record->text();
    case MetaLineRole: return rowMetaLine(*record, m_showKind);
    default: return {};
    }
}

void TranscriptListModel::setFilter(std::optional<store::TranscriptKind> kind, const QString &search)
{
    if (kind == m_query.kind && search == m_search)
        return;
    m_query.kind = kind;
    m_search = search;
    look(true);
}

void TranscriptListModel::setShowKind(bool showKind)
{
    if (showKind == m_showKind)
        return;
    m_showKind = showKind;
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1), {MetaLineRole, Qt::AccessibleTextRole});
}

store::RecordId TranscriptListModel::recordId(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return {store::Entity::transcript, m_rows.at(row)};
}

store::Transcript *TranscriptListModel::transcript(int row) const
{
    if (!m_context || row < 0 || row >= m_rows.size())
        return nullptr;
    const qint64 key = m_rows.at(row);
    if (const auto found = m_loaded.constFind(key); found != m_loaded.cend() && *found)
        return *found;
    // Loading reads the store, which first saves what is pending and so announces a change; while changes
    // are pending the row waits for that save (which comes on the next turn and refreshes the list) rather
    // than changing the list in the middle of painting it.
    if (m_context->hasChanges())
        return nullptr;
    // The rows that follow are about to be shown too: their records are read with this one.
    QList<store::RecordId> page;
    for (int next = row; next < std::min(row + loadedTogether, int(m_rows.size())); ++next) {
        if (!m_loaded.value(m_rows.at(next)))
            page << recordId(next);
    }
    if (m_unreadable.contains(key))
        return nullptr;
    const auto loaded = m_context->transcripts(page);
    if (!loaded) {
        // One damaged record fails the whole read: the others are read on their own.
        loadOneByOne(page);
        return m_loaded.value(key);
    }
    for (store::Transcript *record : *loaded)
        m_loaded.insert(record->persistentId().row, record);
    return m_loaded.value(key);
}

void TranscriptListModel::loadOneByOne(const QList<store::RecordId> &page) const
{
    for (const store::RecordId &id : page) {
        if (m_unreadable.contains(id.row))
            continue;
        const auto loaded = m_context->transcripts(QList{id});
        if (!loaded)
            m_unreadable.insert(id.row);
        else if (!loaded->isEmpty())
            m_loaded.insert(id.row, loaded->first());
    }
}

bool TranscriptListModel::isUnreadable(int row) const
{
    return row >= 0 && row < m_rows.size() && m_unreadable.contains(m_rows.at(row));
}

QVariant TranscriptListModel::unreadableRowData(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case DisplayTitleRole: return tr("無法讀取這筆紀錄");
    case Qt::AccessibleTextRole: return tr("無法讀取這筆紀錄") + u'\n' + tr("資料庫的這個部分已損毀。");
    case TitledRole: return true;
    case SnippetRole: return tr("資料庫的這個部分已損毀。");
    case TextRole:
    case MetaLineRole: return QString();
    default: return {};
    }
}

int TranscriptListModel::rowOf(const store::RecordId &id) const
{
    if (id.entity != store::Entity::transcript)
        return -1;
    return int(m_rows.indexOf(id.row));
}

void TranscriptListModel::refresh()
{
    look(false);
}

void TranscriptListModel::look(bool replacing)
{
    m_searchRefresh.stop();
    if (!m_context)
        return;
    const quint64 generation = ++m_generation;
    m_replacing = m_replacing || replacing;
    // Listing by kind alone reads an index of the store and is quick; a search may read every transcript.
    if (m_search.isEmpty() || m_context->isInMemory()) {
        show(generation, m_context->transcriptIds(m_query, m_search));
        return;
    }
    // The searcher reads what is saved; what is pending is saved first (and that save looks again later).
    if (m_context->hasChanges()) {
        if (auto saved = m_context->save(); !saved)
            qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
    }
    if (m_searcher && m_searcherIndexed != m_context->hasSearchIndex())
        m_searcher.reset(); // the index became ready
    if (!m_searcher) {
        m_searcherIndexed = m_context->hasSearchIndex();
        m_searcher = std::make_unique<TranscriptSearchThread>(m_context->path(), m_searcherIndexed);
    }
    setSearching(true);
    m_searcher->search(m_query, m_search, this,
                       [this, generation](const TranscriptSearchThread::Result &ids, bool complete) {
                           if (complete)
                               show(generation, ids);
                           else if (ids)
                               showFirstPage(generation, *ids);
                       });
}

// A new search shows its first page at once; the rest of its rows follow it when the search is done. A
// search that looks again after a save keeps its rows until then.
void TranscriptListModel::showFirstPage(quint64 generation, const QList<store::RecordId> &ids)
{
    if (generation != m_generation || !m_replacing)
        return;
    m_replacing = false;
    replaceAll(rowKeys(ids));
}

void TranscriptListModel::show(quint64 generation, const std::expected<QList<store::RecordId>, store::StoreError> &ids)
{
    if (generation != m_generation)
        return; // a later look is under way
    setSearching(false);
    const bool replacing = std::exchange(m_replacing, false);
    if (!ids) {
        qWarning("Could not read the QELO database: %s", qPrintable(ids.error().description));
        if (m_context)
            m_context->noteFailedRead(ids.error());
        // A new filter shows nothing rather than rows of the last one; otherwise what was listed stays.
        if (replacing)
            replaceAll({});
        return;
    }
    const QList<qint64> rows = rowKeys(*ids);
    if (replacing) {
        replaceAll(rows);
        return;
    }
    if (!applyDifference(rows))
        replaceAll(rows);
    // Rows that stayed may have been edited.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

void TranscriptListModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchingChanged(searching);
}

void TranscriptListModel::replaceAll(const QList<qint64> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_loaded.removeIf([&](const auto &entry) { return !entry.value(); });
    endResetModel();
    emit listReplaced();
}

// Tells the view which rows went and which came, run by run, when the rows that stay keep their order and
// the runs are few; answers false otherwise, leaving the list untouched.
bool TranscriptListModel::applyDifference(const QList<qint64> &rows)
{
    const QSet<qint64> next(rows.cbegin(), rows.cend());
    const QSet<qint64> previous(m_rows.cbegin(), m_rows.cend());

    QList<qint64> kept;
    int runs = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (next.contains(m_rows.at(i)))
            kept.append(m_rows.at(i));
        else if (i == 0 || next.contains(m_rows.at(i - 1)))
            ++runs;
    }
    QList<qint64> keptInNewOrder;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (previous.contains(rows.at(i)))
            keptInNewOrder.append(rows.at(i));
        else if (i == 0 || previous.contains(rows.at(i - 1)))
            ++runs;
    }
    if (kept != keptInNewOrder || runs > mostRunsToTell)
        return false;

    // Removals from the end, so that earlier row numbers stay valid.
    for (qsizetype last = m_rows.size() - 1; last >= 0;) {
        if (next.contains(m_rows.at(last))) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !next.contains(m_rows.at(first - 1)))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Insertions from the start: everything before `first` already matches the new list.
    for (qsizetype first = 0; first < rows.size();) {
        if (previous.contains(rows.at(first))) {
            ++first;
            continue;
        }
        qsizetype last = first;
        while (last + 1 < rows.size() && !previous.contains(rows.at(last + 1)))
            ++last;
        beginInsertRows({}, int(first), int(last));
        m_rows.insert(first, last - first + 1, 0);
        for (qsizetype i = first; i <= last; ++i)
            m_rows[i] = rows.at(i);
        endInsertRows();
        first = last + 1;
    }
    return true;
}

} // namespace qelo::ui
