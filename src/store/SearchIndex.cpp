#include "store/SearchIndex.h"
#include "store/StoreSchema.h"
#include "store/StoreSql.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QPointer>
#include <QSqlQuery>

namespace qelo::store {

using namespace internal;

namespace internal {

std::function<void(qint64 row, const WriteTurns &turns)> searchIndexRowIndexed;

const QLatin1StringView searchIndexTriggerNames[] = {
    "TranscriptSearchInsert"_L1, "TranscriptSearchDelete"_L1, "TranscriptSearchUpdate"_L1};

bool hasCurrentSearchIndexIn(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (!query.exec(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = 'searchIndex'"_s) || !query.next()
        || query.value(0).toString() != QLatin1StringView(searchIndexVersion))
        return false;
    QStringList names{u"TranscriptSearch"_s};
    for (QLatin1StringView trigger : searchIndexTriggerNames)
        names << QString(trigger);
    if (!query.exec(u"SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger')"_s))
        return false;
    while (query.next())
        names.removeAll(query.value(0).toString());
    return names.isEmpty();
}

namespace {

// Each write transaction of the build indexes transcripts for about this long, and ends sooner when a save of
// the program waits for it, so that a save waits for one transcript's indexing at most, on a fast machine or a
// busy one alike. The keys of the transcripts a slice may reach are read first, as a statement still in progress
// on the connection makes the slice's commit fail: twice as many as the slice before indexed, within bounds.
constexpr qint64 sliceBudgetNs = 8'000'000;
constexpr qint64 firstSliceReach = 50;
constexpr qint64 leastSliceReach = 16;
constexpr qint64 mostSliceReach = 4000;

struct Slice
{
    bool completed = false; // there were no transcripts left, and the index was completed instead
    qint64 indexed = 0;
};

// While the index is being filled, its triggers keep only the transcripts up to the fill's mark in step; the
// fill itself reaches the others.
constexpr auto filledKey = "searchIndexFilled";
const QString filledMark = u"(SELECT CAST(\"value\" AS INTEGER) FROM \"Metadata\" WHERE \"key\" = '%1')"_s.arg(
    QLatin1StringView(filledKey));

QStringList fillingTriggers()
{
    return searchIndexTriggers(u"new.\"pk\" <= "_s + filledMark, u"old.\"pk\" <= "_s + filledMark);
}

QStringList dropTriggers()
{
    QStringList statements;
    for (QLatin1StringView trigger : searchIndexTriggerNames)
        statements << u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(trigger));
    return statements;
}

// Makes the empty index with the triggers of a fill, unless another program has built it or begun to.
std::expected<void, StoreError> startBuild(const QSqlDatabase &database)
{
    if (auto begun = beginWrite(database); !begun)
        return begun;
    QSqlQuery query(database);
    // Another program may have built the index, or begun to, while this one waited for the write lock.
    const bool filling = query.exec(u"SELECT 1 FROM \"Metadata\" WHERE \"key\" = '%1'"_s.arg(
                             QLatin1StringView(filledKey))) && query.next();
    if (filling || hasCurrentSearchIndexIn(database)) {
        rollbackWrite(database);
        return {};
    }
    QStringList statements = dropTriggers();
    statements << u"DROP TABLE IF EXISTS \"TranscriptSearch\""_s << QString(searchIndexTable)
               << u"DELETE FROM \"Metadata\" WHERE \"key\" = 'searchIndex'"_s
               << u"INSERT INTO \"Metadata\" (\"key\", \"value\") VALUES ('%1', '0')"_s.arg(
                      QLatin1StringView(filledKey))
               << fillingTriggers();
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const auto failed = failure(query);
            rollbackWrite(database);
            return failed;
        }
    }
    return commitWrite(database);
}

// Indexes transcripts past the mark, in order, `reach` of them at most, until `enough` says so after one of them.
std::expected<Slice, StoreError> fillSlice(const QSqlDatabase &database, qint64 reach, const WriteTurns &turns,
                                           const std::function<bool()> &enough)
{
    if (auto begun = beginWrite(database); !begun)
        return std::unexpected(begun.error());
    QSqlQuery query(database);
    const auto abandon = [&](const QSqlQuery &failed) {
        const StoreError error = errorOf(failed);
        rollbackWrite(database);
        return std::unexpected(error);
    };
    if (hasCurrentSearchIndexIn(database)) {
        rollbackWrite(database);
        return Slice{.completed = true};
    }
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT \"pk\" FROM \"Transcript\" WHERE \"pk\" > %1 ORDER BY \"pk\" LIMIT %2"_s.arg(filledMark).arg(
            reach)))
        return abandon(query);
    QList<qint64> rows;
    while (query.next())
        rows << query.value(0).toLongLong();
    query.finish();
    if (rows.isEmpty()) {
        QStringList statements = dropTriggers();
        statements << searchIndexTriggers();
        statements << u"DELETE FROM \"Metadata\" WHERE \"key\" = '%1'"_s.arg(QLatin1StringView(filledKey))
                   << u"INSERT OR REPLACE INTO \"Metadata\" (\"key\", \"value\") VALUES ('searchIndex', '%1')"_s.arg(
                          QLatin1StringView(searchIndexVersion));
        for (const QString &statement : statements) {
            if (!query.exec(statement))
                return abandon(query);
        }
        if (auto committed = commitWrite(database); !committed)
            return std::unexpected(committed.error());
        return Slice{.completed = true};
    }
    QSqlQuery insert(database);
    if (!insert.prepare(searchIndexInsert(u"\"Transcript\""_s) + u" FROM \"Transcript\" WHERE \"pk\" = ?"_s))
        return abandon(insert);
    qint64 last = 0;
    Slice slice;
    for (const qint64 row : std::as_const(rows)) {
        insert.bindValue(0, row);
        if (!insert.exec())
            return abandon(insert);
        last = row;
        ++slice.indexed;
        if (searchIndexRowIndexed)
            searchIndexRowIndexed(row, turns);
        if (enough())
            break;
    }
    insert.finish();
    if (!query.exec(u"UPDATE \"Metadata\" SET \"value\" = '%1' WHERE \"key\" = '%2'"_s.arg(last).arg(
            QLatin1StringView(filledKey))))
        return abandon(query);
    if (auto committed = commitWrite(database); !committed)
        return std::unexpected(committed.error());
    return slice;
}

} // namespace

} // namespace internal

bool StoreContext::hasCurrentSearchIndex()
{
    return hasCurrentSearchIndexIn(m_database);
}

StoreContext::SearchIndexBuild::SearchIndexBuild(QString path, StoreContext *context)
    : m_turns(context->m_writeTurns)
    , m_thread(QThread::create([this, path = std::move(path), context = QPointer(context)] {
        const auto built = onOwnConnection(path, u"index"_s,
                                           [this](const QSqlDatabase &database) { return build(database); });
        QMetaObject::invokeMethod(context.data(), [context, built] {
            if (context)
                context->finishSearchIndexBuild(built);
        }, Qt::QueuedConnection);
    }))
{
    m_thread->setObjectName(u"search index build"_s);
    m_thread->start(QThread::LowPriority);
}

StoreContext::SearchIndexBuild::~SearchIndexBuild()
{
    m_stop = true;
    m_thread->wait();
}

std::expected<bool, StoreError> StoreContext::SearchIndexBuild::build(const QSqlDatabase &database)
{
    // A pragma answers a row; its statement is finished at once, since a statement still in progress on the
    // connection makes the next slice's commit fail.
    const auto pragma = [&database](const QString &statement) { QSqlQuery(database).exec(statement); };
    // The index is built again from the transcripts whenever it is lost, so its slices need not outlast a power
    // failure (they stay whole either way); the log is written back to the file here, between slices, rather
    // than inside a slice's commit or by the next save of the program.
    pragma(u"PRAGMA synchronous = NORMAL"_s);
    pragma(u"PRAGMA wal_autocheckpoint = 0"_s);
    {
        const auto turn = m_turns->patient();
        if (auto started = startBuild(database); !started)
            return std::unexpected(started.error());
    }
    bool complete = false;
    qint64 reach = firstSliceReach;
    QElapsedTimer elapsed;
    const auto enough = [&] { return m_turns->someoneWaits() || elapsed.nsecsElapsed() >= sliceBudgetNs || m_stop; };
    while (!m_stop) {
        std::expected<Slice, StoreError> filled;
        {
            const auto turn = m_turns->patient();
            elapsed.start();
            filled = fillSlice(database, reach, *m_turns, enough);
        }
        if (!filled)
            return std::unexpected(filled.error());
        complete = filled->completed;
        if (complete)
            break;
        reach = std::clamp(2 * filled->indexed, leastSliceReach, mostSliceReach);
        pragma(u"PRAGMA wal_checkpoint(PASSIVE)"_s);
    }
    pragma(u"PRAGMA wal_checkpoint(PASSIVE)"_s);
    return complete;
}

void StoreContext::startSearchIndexBuild()
{
    m_searchIndexBuild = std::make_unique<SearchIndexBuild>(m_path, this);
}

void StoreContext::finishSearchIndexBuild(const std::expected<bool, StoreError> &built)
{
    m_searchIndexBuild.reset();
    if (!built) {
        qWarning("Could not build the search index of the QELO database; searches read every transcript: %s",
                 qPrintable(built.error().description));
        return;
    }
    if (!*built)
        return;
    m_searchIndexed = true;
    emit searchIndexReady();
}

} // namespace qelo::store
