#include "store/StoreSql.h"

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

} // namespace

StoreError::Cause causeOf(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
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
    case sqliteCantOpen: return StoreError::Cause::unreachable;
    default: return StoreError::Cause::other;
    }
}

StoreError errorOf(const QSqlError &error)
{
    return {error.text().trimmed(), causeOf(error)};
}

std::unexpected<StoreError> failure(const QSqlQuery &query)
{
    return std::unexpected(errorOf(query.lastError()));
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
    QSqlQuery(database).exec(u"ROLLBACK"_s);
}

std::expected<void, StoreError> commitWrite(const QSqlDatabase &database)
{
    QSqlQuery query(database);
    if (query.exec(u"COMMIT"_s))
        return {};
    const StoreError error = errorOf(query.lastError());
    rollbackWrite(database);
    return std::unexpected(error);
}

std::unique_lock<std::mutex> WriteTurns::urgent()
{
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
        if (m_waiting == 0)
            return turn;
    }
}

} // namespace qelo::store::internal
