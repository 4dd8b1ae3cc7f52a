// The write path: records taken in and given up, row keys, saves in one transaction, and background writes.
#include "store/StoreContext.h"
#include "store/Columns.h"
#include "store/StoreSchema.h"
#include "store/StoreSql.h"
#include "store/StoreWrite.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sqlite3.h>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

void StoreContext::insert(Record *record)
{
    if (!record || record->m_context == this)
        return;
    if (record->m_context) {
        qWarning("A record cannot move to another store context.");
        return;
    }
    record->m_context = this;
    record->m_row = nextRow(record->entity());
    record->setParent(this);
    m_live.insert(record->persistentId(), record);
    m_inserted.append(record);
    scheduleSave();
}

void StoreContext::remove(Record *record, const QStringList &files)
{
    if (!record || record->m_context != this || m_deleted.contains(record))
        return;
    m_live.remove(record->persistentId());
    m_updated.removeOne(record);
    if (m_inserted.removeOne(record)) {
        record->m_context = nullptr;
        delete record;
        removeFiles(files);
        return;
    }
    m_deleted.append(record);
    if (!files.isEmpty())
        m_filesOfDeleted.insert(record, files);
    scheduleSave();
}

void StoreContext::removeFiles(const QStringList &files)
{
    for (const QString &file : files) {
        if (QFileInfo::exists(file) && !QFile::remove(file))
            qWarning("Could not delete %s, whose record is deleted", qPrintable(file));
    }
}

// Row keys are handed out at insert() so that a record keeps its identity before and after its first save.
// Another program (a second instance) may write the same file, so keys are reserved in the file itself, a
// block at a time, inside a write transaction: the highest of the reservation and the rows really stored.
qint64 StoreContext::nextRow(Entity entity)
{
    RowBlock &block = m_rowBlocks[entity];
    if (block.next > block.last) {
        // A record written in the background holds the write lock for long; the keys then follow the stored
        // rows and the block's end (which lies past the record's own key) without waiting for it.
        auto reserved = m_largeInsert ? std::expected<RowBlock, StoreError>(std::unexpected(StoreError{}))
                                      : reserveRows(entity);
        if (reserved) {
            block = *reserved;
        } else {
            // The save that follows reports the same failure; until then keys follow the stored rows.
            if (!m_largeInsert)
                qWarning("Could not reserve record keys in the QELO database: %s",
                         qPrintable(reserved.error().description));
            QSqlQuery query(m_database);
            qint64 next = block.next;
            if (query.exec(u"SELECT max(\"pk\") FROM %1"_s.arg(quoted(tableOf(entity).name))) && query.next())
                next = std::max(next, query.value(0).toLongLong() + 1);
            block = {next, next};
        }
    }
    return block.next++;
}

std::expected<StoreContext::RowBlock, StoreError> StoreContext::reserveRows(Entity entity)
{
    constexpr qint64 blockSize = 256;
    const Table &table = tableOf(entity);
    const QString key = u"reservedRows."_s + QString(table.name);
    QSqlQuery query(m_database);
    const auto abandon = [&] {
        const StoreError error = errorOf(query);
        QSqlQuery(m_database).exec(u"ROLLBACK"_s);
        return std::unexpected(error);
    };
    const auto turn = m_writeTurns->urgent();
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return failure(query);
    if (!query.exec(u"SELECT max(\"pk\") FROM %1"_s.arg(quoted(table.name))) || !query.next())
        return abandon();
    qint64 highest = std::max(query.value(0).toLongLong(), m_rowBlocks.value(entity).next - 1);
    query.prepare(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = ?"_s);
    query.addBindValue(key);
    if (!query.exec())
        return abandon();
    if (query.next())
        highest = std::max(highest, query.value(0).toLongLong());
    query.prepare(u"INSERT OR REPLACE INTO \"Metadata\" (\"key\", \"value\") VALUES (?, ?)"_s);
    query.addBindValue(key);
    query.addBindValue(QString::number(highest + blockSize));
    if (!query.exec())
        return abandon();
    if (!query.exec(u"COMMIT"_s))
        return abandon();
    return RowBlock{highest + 1, highest + blockSize};
}

bool StoreContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

std::expected<void, StoreError> StoreContext::save()
{
    // The window does not wait for a record written in the background: the changes are made when it is done.
    if (m_largeInsert)
        return {};
    finishBackgroundWrite();
    m_autosave.stop();
    if (!hasChanges())
        return {};
    const auto written = [this]() -> std::expected<void, StoreError> {
        const auto turn = m_writeTurns->urgent();
        if (auto begun = beginWrite(m_database); !begun)
            return begun;
        if (auto written = writePending(); !written) {
            rollbackWrite(m_database);
            return written;
        }
        return commitWrite(m_database);
    }();
    if (!written) {
        noteSaveFailure(written.error());
        return written;
    }
    m_saveFailureTold = false;
    m_retry.stop();
    const QList<Entity> entities = pendingEntities();
    const QList<Record *> deleted = m_deleted;
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    for (Record *record : deleted) {
        removeFiles(m_filesOfDeleted.take(record));
        record->m_context = nullptr;
        record->deleteLater();
    }
    emit changed(entities);
    return {};
}


StoreContext::BackgroundWrite::BackgroundWrite(const QString &path, QList<Statement> statements,
                                               QList<Entity> entities, QList<QPointer<Record>> records,
                                               StoreContext *context)
    : m_entities(std::move(entities))
    , m_records(std::move(records))
    , m_serial(++serials)
{
    m_thread.reset(QThread::create(
        [this, path, statements = std::move(statements), context = QPointer(context), serial = m_serial,
         turns = context->m_writeTurns] {
            m_result = onOwnConnection(path, u"write"_s, [&statements, &turns](const QSqlDatabase &database) {
                const auto turn = turns->urgent();
                if (auto begun = beginWrite(database); !begun)
                    return begun;
                if (auto written = writeStatements(database, statements); !written) {
                    rollbackWrite(database);
                    return written;
                }
                return commitWrite(database);
            });
            // Taken on the context's thread unless a save or query has waited for it already.
            QMetaObject::invokeMethod(context.data(), [context, serial] {
                if (context && context->m_backgroundWrite && context->m_backgroundWrite->m_serial == serial)
                    context->finishBackgroundWrite();
            }, Qt::QueuedConnection);
        }));
    m_thread->setObjectName(u"store write"_s);
    m_thread->start();
}

StoreContext::LargeInsert::LargeInsert(const QString &path, Statement statement, Record *record, Written written,
                                       StoreContext *context)
    : m_record(record)
    , m_written(std::move(written))
    , m_entity(record->entity())
{
    m_thread.reset(QThread::create([this, path, statement = std::move(statement), context = QPointer(context),
                                    turns = context->m_writeTurns] {
        m_result = onOwnConnection(path, u"insert"_s, [&](const QSqlDatabase &database) -> std::expected<void, StoreError> {
            {
                const std::lock_guard lock(m_connectionMutex);
                if (m_stopped)
                    return std::unexpected(StoreError{u"The write was stopped."_s});
                m_connection = handleOf(database);
            }
            const auto written = [&]() -> std::expected<void, StoreError> {
                const auto turn = turns->urgent();
                if (auto begun = beginWrite(database); !begun)
                    return begun;
                if (auto inserted = writeStatements(database, {statement}); !inserted) {
                    rollbackWrite(database);
                    return inserted;
                }
                return commitWrite(database);
            }();
            const std::lock_guard lock(m_connectionMutex);
            m_connection = nullptr;
            return written;
        });
        QMetaObject::invokeMethod(context.data(), [context] {
            if (context)
                context->finishLargeInsert();
        }, Qt::QueuedConnection);
    }));
    m_thread->setObjectName(u"store insert"_s);
    m_thread->start();
}

StoreContext::LargeInsert::~LargeInsert()
{
    {
        const std::lock_guard lock(m_connectionMutex);
        m_stopped = true;
        if (m_connection)
            sqlite3_interrupt(m_connection);
    }
    m_thread->wait();
}

std::expected<void, StoreError> StoreContext::LargeInsert::wait()
{
    m_thread->wait();
    return m_result;
}

StoreContext::BackgroundWrite::~BackgroundWrite()
{
    m_thread->wait();
}

std::expected<void, StoreError> StoreContext::BackgroundWrite::wait()
{
    m_thread->wait();
    return m_result;
}

void StoreContext::saveInBackground()
{
    if (m_largeInsert)
        return; // written when the record written in the background is, as save() does
    finishBackgroundWrite();
    if (isInMemory() || !m_inserted.isEmpty() || !m_deleted.isEmpty()) {
        (void)save(); // a failure is told by save()
        return;
    }
    if (m_updated.isEmpty())
        return;
    m_autosave.stop();
    QList<QPointer<Record>> records;
    for (Record *record : std::as_const(m_updated))
        records.append(record);
    m_backgroundWrite =
        std::make_unique<BackgroundWrite>(m_path, pendingStatements(), pendingEntities(), std::move(records), this);
    m_updated.clear();
}

void StoreContext::finishBackgroundWrite()
{
    if (!m_backgroundWrite)
        return;
    const std::unique_ptr<BackgroundWrite> write = std::move(m_backgroundWrite);
    const std::expected<void, StoreError> written = write->wait();
    if (written) {
        emit changed(write->entities());
        return;
    }
    // As after a failed save: the changes stay pending for the next one, and the failure is told.
    for (const QPointer<Record> &record : write->records()) {
        if (record && !m_updated.contains(record.data()) && !m_deleted.contains(record.data()))
            m_updated.append(record.data());
    }
    noteSaveFailure(written.error());
}

StoreContext::Statement StoreContext::insertStatement(const Record *record) const
{
    const Table &table = tableOf(record->entity());
    const QString placeholders = QStringList(table.columns.size() + 1, u"?"_s).join(u", ");
    return {u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table.name), columnList(table), placeholders),
            QVariantList{record->m_row} + record->columnValues(), {}};
}

void StoreContext::insertInBackground(Record *record, Written written)
{
    if (!record || record->m_context) {
        qWarning("Only a record of no store context can be inserted.");
        return;
    }
    // Its key now, so that it is the record's whatever is inserted while it waits.
    record->m_row = nextRow(record->entity());
    if (m_largeInsert) {
        m_waitingLargeInserts.append({record, std::move(written)});
        return;
    }
    startLargeInsert(record, std::move(written));
}

void StoreContext::startLargeInsert(Record *record, Written written)
{
    // A private in-memory database has no second connection: the record is saved here, told on the next turn.
    if (isInMemory()) {
        insert(record);
        auto saved = save();
        if (!saved)
            remove(record);
        QMetaObject::invokeMethod(this, [written = std::move(written), saved] { written(saved); },
                                  Qt::QueuedConnection);
        return;
    }
    // The writes asked for before go first, so that no two writers of this context take turns meanwhile.
    finishBackgroundWrite();
    if (hasChanges())
        (void)save();
    m_largeInsert = std::make_unique<LargeInsert>(m_path, insertStatement(record), record, std::move(written), this);
}

void StoreContext::finishLargeInsert()
{
    if (!m_largeInsert)
        return;
    const std::unique_ptr<LargeInsert> done = std::move(m_largeInsert);
    const std::expected<void, StoreError> written = done->wait();
    std::unique_ptr<Record> record = done->takeRecord();
    if (written) {
        Record *joined = record.release();
        joined->m_context = this;
        joined->setParent(this);
        m_live.insert(joined->persistentId(), joined);
    } else {
        qWarning("Could not save the QELO database: %s", qPrintable(written.error().description));
        if (written.error().isDamage())
            noteFailedRead(written.error());
        record.reset();
    }
    // What waited is written now: the next large record, or the changes saves kept pending.
    if (!m_waitingLargeInserts.isEmpty()) {
        auto [next, nextWritten] = m_waitingLargeInserts.takeFirst();
        startLargeInsert(next, std::move(nextWritten));
    } else if (hasChanges()) {
        (void)save();
    }
    if (written)
        emit changed({done->entity()});
    done->written()(written);
}

QList<StoreContext::Statement> StoreContext::pendingStatements() const
{
    QList<Statement> statements;
    for (Record *record : std::as_const(m_inserted))
        statements.append(insertStatement(record));
    for (Record *record : std::as_const(m_updated)) {
        const Table &table = tableOf(record->entity());
        QStringList assignments;
        for (QLatin1StringView column : table.columns)
            assignments << quoted(column) + u" = ?"_s;
        statements.append({u"UPDATE %1 SET %2 WHERE \"pk\" = ?"_s.arg(quoted(table.name), assignments.join(u", ")),
                           record->columnValues() + QVariantList{record->m_row}, {}});
    }
    for (Record *record : std::as_const(m_deleted))
        statements.append({u"DELETE FROM %1 WHERE \"pk\" = ?"_s.arg(quoted(tableOf(record->entity()).name)),
                           {record->m_row}, m_filesOfDeleted.value(record)});
    return statements;
}

std::expected<void, StoreError> StoreContext::writeStatements(const QSqlDatabase &database,
                                                              const QList<Statement> &statements)
{
    QSqlQuery query(database);
    for (const Statement &statement : statements) {
        if (!query.prepare(statement.sql))
            return failure(query);
        for (const QVariant &value : statement.values)
            query.addBindValue(columns::valueToBind(value));
        if (!query.exec())
            return failure(query);
    }
    return {};
}

std::expected<void, StoreError> StoreContext::writePending()
{
    return writeStatements(m_database, pendingStatements());
}

QList<Entity> StoreContext::pendingEntities() const
{
    QList<Entity> entities;
    for (const Record *record : m_inserted + m_updated + m_deleted) {
        if (!entities.contains(record->entity()))
            entities.append(record->entity());
    }
    std::ranges::sort(entities);
    return entities;
}

void StoreContext::noteChanged(Record *record)
{
    if (m_inserted.contains(record) || m_deleted.contains(record) || m_updated.contains(record))
        return;
    m_updated.append(record);
    scheduleSave();
}

void StoreContext::forget(Record *record)
{
    m_live.remove(record->persistentId());
    m_inserted.removeOne(record);
    m_updated.removeOne(record);
    m_deleted.removeOne(record);
    m_filesOfDeleted.remove(record);
}

// A query should see every record, so pending changes are written first. When that fails the query still
// answers from what is stored, and the changes stay pending for the next save.
void StoreContext::savePendingBeforeQuery()
{
    finishBackgroundWrite();
    if (hasChanges())
        (void)save(); // a failure is told by save()
}

bool StoreContext::isPendingDeletion(const RecordId &id) const
{
    return std::ranges::any_of(m_deleted, [&](const Record *record) { return record->persistentId() == id; });
}

// A failed save is logged, damage looked for, the user told once until a save succeeds, and the save tried again.
void StoreContext::noteSaveFailure(const StoreError &error)
{
    qWarning("Could not save the QELO database: %s", qPrintable(error.description));
    if (error.isDamage())
        noteFailedRead(error);
    if (hasChanges() && !isInMemory())
        m_retry.start();
    if (!m_saveFailureTold) {
        m_saveFailureTold = true;
        emit saveFailed(error);
    }
}

void StoreContext::scheduleSave()
{
    if (!m_autosave.isActive())
        m_autosave.start();
}

} // namespace qelo::store
