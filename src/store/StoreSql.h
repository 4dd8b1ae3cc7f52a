#pragma once

// What every connection to a store file shares: SQLite's errors as the store's, write transactions, and
// connections of their own for work beside the store's main connection.

#include "store/StoreContext.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>
#include <mutex>

struct sqlite3;

namespace qelo::store::internal {

using namespace Qt::StringLiterals;

// What an error of SQLite means for the user: damage is what SQLite reports as damage (SQLITE_CORRUPT,
// SQLITE_NOTADB), never a lock, a full disk or a failing disk. A disk error is told by the system's error
// behind it (`systemError`, errno): no space left is a full disk, a file system turned read-only is no failing
// disk.
StoreError::Cause causeOf(const QSqlError &error, int systemError = 0);
// The last error of a query or a connection, with the system's error behind it; read before the connection runs
// anything else.
StoreError errorOf(const QSqlQuery &query);
StoreError errorOf(const QSqlDatabase &database);
std::unexpected<StoreError> failure(const QSqlQuery &query);
// SQLite's own handle of an open connection (null when it is not open).
sqlite3 *handleOf(const QSqlDatabase &database);

// A write transaction takes the write lock at its start, where SQLite waits for another writer as long as the
// busy timeout allows. A deferred one would take it at its first write, where a connection that has read
// meanwhile gets "database is locked" at once.
std::expected<void, StoreError> beginWrite(const QSqlDatabase &database);
void rollbackWrite(const QSqlDatabase &database);
std::expected<void, StoreError> commitWrite(const QSqlDatabase &database);

// Runs `work` on a connection of its own to the store file, opened and closed on the calling thread, for work
// beside the store's own connection. Answers the error of a file that does not open. The file is never created:
// a store moved or deleted while the program runs must not leave an empty file in its place, which the next
// start would refuse as no store.
template <typename Work>
auto onOwnConnection(const QString &path, const QString &purpose, Work work) -> decltype(work(QSqlDatabase()))
{
    static std::atomic<int> connections = 0;
    const QString name = u"qelo-store-%1-%2"_s.arg(purpose).arg(++connections);
    decltype(work(QSqlDatabase())) result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_URI"_s);
        QUrl existingFile = QUrl::fromLocalFile(path);
        existingFile.setQuery(u"mode=rw"_s);
        database.setDatabaseName(existingFile.toString(QUrl::FullyEncoded));
        if (!database.open())
            result = std::unexpected(errorOf(database));
        else
            result = work(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

// The writers of one program taking turns at the store's write lock. A writer whose caller waits (a save on the
// window's thread) says so and goes next; a writer that goes on for long (the search index build) takes its turn
// only while none waits, so that it never takes the lock again, between two of its slices, before a waiting save
// has had it (SQLite's own busy wait looks again only after a growing pause).
class WriteTurns
{
public:
    std::unique_lock<std::mutex> urgent();
    std::unique_lock<std::mutex> patient();
    // Whether a writer waits in urgent(), for the one holding its turn to end it soon.
    bool someoneWaits() const { return m_waiting > 0; }

private:
    std::mutex m_mutex;
    std::atomic<int> m_waiting = 0;
};

} // namespace qelo::store::internal
