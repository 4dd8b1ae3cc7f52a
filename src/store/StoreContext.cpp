/*
 * Opens the database, keeps one live object per stored record and answers the reads. Reads that
 * yield records go through fetch(), which gives pending changes their turn to be saved, runs the
 * query and reuses the object in m_live or makes one; fetchList() adds a way around damaged rows.
 * Lookups by identity try m_live before the database. Two timers drive saving, one for the next
 * turn of the event loop and one for a later retry, and the destructor makes a last attempt.
 */
#include "store/StoreContext.h"
#include "store/Columns.h"
#include "store/SearchIndex.h"
#include "store/StoreSchema.h"
#include "store/StoreSql.h"
#include "store/StoreWrite.h"
#include "store/TranscriptSearch.h"

#include "store/ReplacementRule.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include <QFileInfo>
#include <QSqlQuery>

#include <atomic>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

namespace {

constexpr std::chrono::milliseconds saveRetryInterval{5'000};

// Reads `columns` of the rows of a table that `filter` keeps, in `order`, a page of them (all when `limit` is
// negative), on `query`, read forward only.
bool readPage(QSqlQuery &query, const QString &columns, const Table &table, const QString &filter,
              const QVariantList &bindings, const QString &order, qsizetype limit, qsizetype offset)
{
    QString statement = u"SELECT %1 FROM %2"_s.arg(columns, quoted(table.name));
    if (!filter.isEmpty())
        statement += u" WHERE "_s + filter;
    // SQLite accepts OFFSET only after a LIMIT, so both are present even when all rows are wanted;
    // a LIMIT of -1 then means no limit.
    statement += u" ORDER BY "_s + order + u" LIMIT ? OFFSET ?"_s;
    query.setForwardOnly(true);
    query.prepare(statement);
    // Values bind by position: those of the filter come first, as its placeholders stand before
    // LIMIT and OFFSET in the statement.
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    query.addBindValue(limit < 0 ? qint64(-1) : qint64(limit));
    query.addBindValue(qint64(offset));
    return query.exec();
}

} // namespace

StoreContext::StoreContext(QString path)
    : m_path(std::move(path))
    , m_writeTurns(std::make_shared<WriteTurns>())
{
    // Qt keeps connections in a registry by name, and adding one under a name in use replaces the
    // old one. The counter gives each context a name of its own, and being atomic it does so for
    // contexts made on different threads too.
    static std::atomic<int> connections = 0;
    m_connectionName = u"qelo-store-%1"_s.arg(++connections);
    m_autosave.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so changes made in one go are
    // written by one save.
    m_autosave.setInterval(0);
    connect(&m_autosave, &QTimer::timeout, this, [this] { (void)save(); });
    m_retry.setSingleShot(true);
    m_retry.setInterval(saveRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        // Another save may have written everything while the retry was waiting.
        if (hasChanges())
            (void)save();
    });
}

std::expected<std::unique_ptr<StoreContext>, StoreError> StoreContext::open(const QString &path)
{
    // Checked before a context exists, so that a folder is told apart from a database that fails
    // to open.
    if (QFileInfo(path).isDir())
        return std::unexpected(StoreError{u"“%1” is a folder."_s.arg(path), StoreError::Cause::notAStore});
    std::unique_ptr<StoreContext> context(new StoreContext(path));
    if (auto opened = context->openDatabase(); !opened)
        return std::unexpected(opened.error());
    return context;
}

std::expected<std::unique_ptr<StoreContext>, StoreError> StoreContext::openInMemory()
{
    std::unique_ptr<StoreContext> context(new StoreContext(QString()));
    if (auto opened = context->openDatabase(); !opened)
        return std::unexpected(opened.error());
    return context;
}

StoreContext::~StoreContext()
{
    // First the write that may hold the write lock for long, which the index build may be waiting for.
    m_largeInsert.reset();
    for (const auto &[record, written] : std::as_const(m_waitingLargeInserts))
        delete record;
    m_waitingLargeInserts.clear();
    // Destroying the build asks its thread to stop and waits for it, so it no longer uses the
    // write turns or the file when the connection closes below.
    m_searchIndexBuild.reset();
    finishBackgroundWrite();
    m_autosave.stop();
    m_retry.stop();
    // Nothing listens any more to what the last save says.
    blockSignals(true);
    // The connection is not open when openDatabase() failed before opening it and the context is
    // destroyed on the way out of open(). If the last save fails, the changes go to keepUnsaved().
    if (m_database.isOpen() && hasChanges()) {
        if (auto saved = save(); !saved)
            keepUnsaved();
    }
    // The destructor of a record calls forget() on this context, so the records are copied out and
    // the containers emptied before any is deleted. Leaving them to QObject's deletion of children
    // would be too late: the members that forget() belongs with are gone by then.
    const QList<Record *> records = m_live.values() + m_deleted;
    m_live.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    qDeleteAll(records);
    m_database.close();
    // The handle must be dropped first, as removeDatabase() warns of a connection still in use
    // while a copy of it exists.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

template <typename R>
std::expected<QList<R *>, StoreError> StoreContext::fetch(const QString &filter, const QVariantList &bindings,
                                                          const QString &order, qsizetype limit, qsizetype offset)
{
    savePendingBeforeQuery();
    const Table &table = tableOf(R::staticEntity);
    QSqlQuery query(m_database);
    if (!readPage(query, columnList(table), table, filter, bindings, order, limit, offset))
        return noteFailure<QList<R *>>(failure(query));

    QList<R *> records;
    while (query.next()) {
        const RecordId id{table.entity, query.value(0).toLongLong()};
        // The row is still in the table but its record is on the way out. Skipping it can make a
        // page shorter than `limit`: of 50 rows with 2 pending deletion, 48 records come back.
        if (isPendingDeletion(id))
            continue;
        // A live record is returned as it stands, without reloading, so its unsaved edits survive
        // and pointers held elsewhere keep meaning the same object.
        Record *record = m_live.value(id);
        if (!record) {
            record = new R();
            record->m_row = id.row;
            // Column 0 is the key, so the fields start at 1. The context is set only afterwards,
            // which keeps anything done while loading from marking the record as changed.
            record->loadColumns(query, 1);
            record->m_context = this;
            record->setParent(this);
            m_live.insert(id, record);
        }
        records.append(static_cast<R *>(record));
    }
    // A row that cannot be read ends the rows early: that is a failure, not a shorter list.
    if (query.lastError().isValid())
        return noteFailure<QList<R *>>(failure(query));
    return records;
}

// Damage in some records of a list leaves them out rather than failing the whole list (and the damage is told):
// the list's keys alone often read from an index clear of the damage, and each record is then read on its own.
template <typename R>
std::expected<QList<R *>, StoreError> StoreContext::fetchList(const QString &filter, const QVariantList &bindings,
                                                              const QString &order, qsizetype limit,
                                                              qsizetype offset)
{
    auto whole = fetch<R>(filter, bindings, order, limit, offset);
    // Only damage is worth a second try; other errors go back as they are.
    if (whole || !whole.error().isDamage())
        return whole;
    const Table &table = tableOf(R::staticEntity);
    QSqlQuery keys(m_database);
    // When even the keys cannot be read, the first error is returned, since it tells of the damage
    // itself.
    if (!readPage(keys, u"\"pk\""_s, table, filter, bindings, order, limit, offset))
        return whole;
    QList<qint64> rows;
    while (keys.next())
        rows << keys.value(0).toLongLong();
    if (keys.lastError().isValid())
        return whole;
    QList<R *> records;
    // For keys 4, 5 and 6 with row 5 damaged, the result is records 4 and 6 and one warning. The
    // order stays that of the key query, and a row gone or pending deletion is left out without a
    // warning.
    for (qint64 row : std::as_const(rows)) {
        const auto one = fetch<R>(u"\"pk\" = ?"_s, {row}, u"\"pk\""_s);
        if (!one)
            qWarning("Record %lld of %s cannot be read: %s", qlonglong(row), table.name.data(),
                     qPrintable(one.error().description));
        else if (!one->isEmpty())
            records << one->first();
    }
    return records;
}

std::expected<qsizetype, StoreError> StoreContext::count(Entity entity, const QString &filter,
                                                         const QVariantList &bindings)
{
    savePendingBeforeQuery();
    QString statement = u"SELECT count(*) FROM %1"_s.arg(quoted(tableOf(entity).name));
    if (!filter.isEmpty())
        statement += u" WHERE "_s + filter;
    QSqlQuery query(m_database);
    query.prepare(statement);
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    // A count answers one row even for an empty table, so having no row is a failure and not a
    // zero.
    if (!query.exec() || !query.next())
        return noteFailure<qsizetype>(failure(query));
    return qsizetype(query.value(0).toLongLong());
}

std::expected<QList<Transcript *>, StoreError> StoreContext::transcripts(const TranscriptQuery &query)
{
    const Filter filter = kindFilter(query);
    return fetchList<Transcript>(filter.clause(), filter.bindings, transcriptOrder(query), query.limit, query.offset);
}

std::expected<QSet<QString>, StoreError> StoreContext::audioFileNames()
{
    savePendingBeforeQuery();
    QSqlQuery query(m_database);
    if (!query.exec(u"SELECT \"audioFileName\" FROM %1 WHERE \"audioFileName\" IS NOT NULL"_s.arg(
            quoted(tableOf(Entity::transcript).name))))
        return noteFailure<QSet<QString>>(failure(query));
    QSet<QString> names;
    while (query.next())
        names.insert(query.value(0).toString());
    // A set cut short would look complete, so an early end is an error: a name absent from the
    // answer is then absent from the rows.
    if (query.lastError().isValid())
        return noteFailure<QSet<QString>>(failure(query));
    return names;
}

std::expected<qsizetype, StoreError> StoreContext::transcriptCount(const std::optional<QString> &kindRaw)
{
    // An empty string is still a kind to match; only an absent value counts all transcripts.
    if (kindRaw)
        return count(Entity::transcript, u"\"kindRaw\" = ?"_s, {*kindRaw});
    return count(Entity::transcript, {}, {});
}

template <typename R>
std::expected<QList<R *>, StoreError>
StoreContext::withUnsavedInserts(std::expected<QList<R *>, StoreError> stored) const
{
    if (stored) {
        // Adds records that have no row in the file yet, after the stored ones. No filter, order
        // or limit is applied to them, so this suits only lists that ask for the whole table, as
        // its callers do.
        for (Record *record : m_inserted) {
            if (record->entity() == R::staticEntity)
                stored->append(static_cast<R *>(record));
        }
    }
    return stored;
}

std::expected<QList<VocabularyTerm *>, StoreError> StoreContext::vocabularyTerms()
{
    return withUnsavedInserts(fetchList<VocabularyTerm>({}, {}, u"\"pk\""_s));
}

std::expected<QList<ReplacementRule *>, StoreError> StoreContext::replacementRules()
{
    return withUnsavedInserts(fetchList<ReplacementRule>({}, {}, u"\"pk\""_s));
}

std::expected<QList<SummaryTemplate *>, StoreError> StoreContext::summaryTemplates()
{
    return withUnsavedInserts(fetchList<SummaryTemplate>({}, {}, u"\"pk\""_s));
}

std::expected<qsizetype, StoreError> StoreContext::builtInTemplateCount()
{
    return count(Entity::summaryTemplate, u"\"isBuiltIn\" = 1"_s, {});
}

Record *StoreContext::record(const RecordId &id)
{
    if (!id.isValid())
        return nullptr;
    if (Record *live = m_live.value(id))
        return live;
    // A missing row, a row pending deletion and a failed read all come back as null here.
    return liveOrLoaded(id.entity, id.row);
}

Record *StoreContext::liveOrLoaded(Entity entity, qint64 row)
{
    // Turns the entity, known only at run time, into the record type that fetch() needs at compile
    // time.
    const auto load = [&]<typename R>() -> Record * {
        const auto found = fetch<R>(u"\"pk\" = ?"_s, {row}, u"\"pk\""_s);
        return found && !found->isEmpty() ? found->first() : nullptr;
    };
    switch (entity) {
    case Entity::transcript: return load.template operator()<Transcript>();
    case Entity::vocabularyTerm: return load.template operator()<VocabularyTerm>();
    case Entity::replacementRule: return load.template operator()<ReplacementRule>();
    case Entity::summaryTemplate: return load.template operator()<SummaryTemplate>();
    }
    return nullptr;
}

Transcript *StoreContext::transcript(const RecordId &id)
{
    return id.entity == Entity::transcript ? static_cast<Transcript *>(record(id)) : nullptr;
}

std::expected<QList<Transcript *>, StoreError> StoreContext::transcripts(const QList<RecordId> &ids)
{
    QStringList placeholders;
    QVariantList rows;
    for (const RecordId &id : ids) {
        if (id.entity == Entity::transcript && id.isValid() && !m_live.contains(id)) {
            placeholders << u"?"_s;
            rows << id.row;
        }
    }
    if (!rows.isEmpty()) {
        // The returned list is not used: fetch() has put the records into m_live, where the loop
        // below finds them. One query thus loads all that were missing.
        if (auto loaded = fetch<Transcript>(u"\"pk\" IN (%1)"_s.arg(placeholders.join(u", ")), rows, u"\"pk\""_s);
            !loaded)
            return std::unexpected(loaded.error());
    }
    QList<Transcript *> found;
    // Answers in the order of `ids`, repeats included, and leaves out those not found: for rows 7,
    // 3, 7 the result is 7, 3, 7, though the query sorts by key.
    for (const RecordId &id : ids) {
        if (id.entity == Entity::transcript && !isPendingDeletion(id)) {
            if (Record *record = m_live.value(id))
                found << static_cast<Transcript *>(record);
        }
    }
    return found;
}

Transcript *StoreContext::transcriptWithId(const QUuid &id)
{
    // Goes to the database even when the transcript is live, as m_live is keyed by row and not by
    // this id; fetch() still returns the live object.
    const auto found = fetch<Transcript>(u"\"id\" = ?"_s, {canonicalUuidText(id)}, u"\"pk\""_s, 1);
    return found && !found->isEmpty() ? found->first() : nullptr;
}

} // namespace qelo::store
