/*
 * Turns the Qt SQL driver's errors into the store's own, wraps write transactions, and orders the
 * writers of one program. An error passes from a query or connection through errorFrom(), which
 * adds the system's error text where there is one, to causeOf(), which picks the cause. The
 * transaction functions report through the same path. WriteTurns works apart from SQLite: its
 * mutex is the turn, and its counter tells long writers to hold back.
 */
#include "store/StoreSql.h"

#include <QSqlDriver>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace qelo::store::internal {

namespace {

// SQLite's primary result codes.
enum : int {
    sqlitePerm = 3,
    sqliteBusy = 5,
    sqliteLocked = 6,
    sqliteReadOnly = 8,
    sqliteIoError = 10,
    sqliteCorrupt = 11,
    sqliteFull = 13,
    sqliteCantOpen = 14,
    sqliteNotADatabase = 26,
};

// The system's error behind the connection's last disk error (SQLite keeps it only for SQLITE_IOERR and
// SQLITE_CANTOPEN); 0 when there is no open connection.
sqlite3 *handleOf(const QSqlDriver *driver)
{
    if (!driver)
        return nullptr;
    const QVariant handle = driver->handle();
    // The variant holds the pointer itself, so constData() points to a pointer; the type name is
    // checked first because the cast below is unchecked.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

int systemErrorOf(const QSqlDriver *driver)
{
    sqlite3 *connection = handleOf(driver);
    return connection ? sqlite3_system_errno(connection) : 0;
}

StoreError errorFrom(const QSqlError &error, const QSqlDriver *driver)
{
    bool numeric = false;
    // The low byte is the primary code: an extended one such as 778 (a failed write) becomes 10,
    // sqliteIoError.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    const int systemError = numeric && (code == sqliteIoError || code == sqliteCantOpen) ? systemErrorOf(driver) : 0;
    QString description = error.text().trimmed();
    if (systemError)
        description += u" (%1)"_s.arg(QString::fromLocal8Bit(std::strerror(systemError)));
    return {description, causeOf(error, systemError)};
}

} // namespace

StoreError::Cause causeOf(const QSqlError &error, int systemError)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    // Text that is no number converts to 0, so the flag decides, not the code.
    if (!numeric)
        return StoreError::Cause::other;
    switch (code) {
    case sqliteCorrupt:
    case sqliteNotADatabase: return StoreError::Cause::damaged;
    case sqliteBusy:
    case sqliteLocked: return StoreError::Cause::busy;
    case sqliteFull: return StoreError::Cause::full;
    case sqlitePerm:
    case sqliteReadOnly: return StoreError::Cause::readOnly;
    case sqliteIoError:
    case sqliteCantOpen:
        switch (systemError) {
        case ENOSPC:
        case EDQUOT: return StoreError::Cause::full;
        case EROFS:
        case EACCES:
        case EPERM: return StoreError::Cause::readOnly;
        // Also taken when no system error is known (0).
        default: return StoreError::Cause::unreachable;
        }
    default: return StoreError::Cause::other;
    }
}

StoreError errorOf(const QSqlQuery &query)
{
    return errorFrom(query.lastError(), query.driver());
}

StoreError errorOf(const QSqlDatabase &database)
{
    return errorFrom(database.lastError(), database.driver());
}

std::unexpected<StoreError> failure(const QSqlQuery &query)
{
    return std::unexpected(errorOf(query));
}

sqlite3 *handleOf(const QSqlDatabase &database)
{
    return database.isOpen() ? handleOf(database.driver()) : nullptr;
}

std::expected<void, StoreError> beginWrite(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return failure(query);
    return {};
}

void rollbackWrite(const QSqlDatabase &database)
{
    // The result is ignored: after some errors SQLite has already rolled back itself, and this
    // statement then merely fails.
    QSqlQuery(database).exec(u"ROLLBACK"_s);
}

std::expected<void, StoreError> commitWrite(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (query.exec(u"COMMIT"_s))
        return {};
    // Copied before the rollback runs; a COMMIT refused as busy leaves the transaction open, so it
    // is ended here.
    const StoreError error = errorOf(query);
    rollbackWrite(database);
    return std::unexpected(error);
}

std::unique_lock<std::mutex> WriteTurns::urgent()
{
    // Counted before blocking on the mutex, so that the holder and patient() can see this writer
    // while it waits.
    ++m_waiting;
    std::unique_lock turn(m_mutex);
    --m_waiting;
    return turn;
}

std::unique_lock<std::mutex> WriteTurns::patient()
{
    while (true) {
        while (m_waiting > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::unique_lock turn(m_mutex);
        // An urgent writer may have arrived between the loop above and the lock; the turn is then
        // released at the end of this pass and the wait starts over.
        if (m_waiting == 0)
            return turn;
    }
}

} // namespace qelo::store::internal
