#pragma once

// The write path's worker: pending record changes written on a connection of their own.

#include "store/StoreContext.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <mutex>

struct sqlite3;

namespace qelo::store {

// One background save: its statements run in a transaction of their own on a worker's connection.
class StoreContext::BackgroundWrite
{
public:
    BackgroundWrite(const QString &path, QList<Statement> statements, QList<Entity> entities,
                    QList<QPointer<Record>> records, StoreContext *context);
    ~BackgroundWrite();

    std::expected<void, StoreError> wait();
    const QList<Entity> &entities() const { return m_entities; }
    const QList<QPointer<Record>> &records() const { return m_records; }

private:
    static inline std::atomic<quint64> serials = 0;
    QList<Entity> m_entities;
    QList<QPointer<Record>> m_records;
    quint64 m_serial;
    std::expected<void, StoreError> m_result;
    std::unique_ptr<QThread> m_thread;
};

// One new record written on a worker's connection (StoreContext::insertInBackground()). The record waits here,
// in no context, until the write has ended.
class StoreContext::LargeInsert
{
public:
    LargeInsert(const QString &path, Statement statement, Record *record, Written written, StoreContext *context);
    // Stops a write still under way (SQLite rolls it back) and waits for the worker.
    ~LargeInsert();

    // Once the worker has ended: its outcome, the record and whom to tell.
    std::expected<void, StoreError> wait();
    std::unique_ptr<Record> takeRecord() { return std::move(m_record); }
    const Written &written() const { return m_written; }
    Entity entity() const { return m_entity; }

private:
    std::unique_ptr<Record> m_record;
    Written m_written;
    Entity m_entity;
    std::expected<void, StoreError> m_result;
    std::mutex m_connectionMutex; // guards m_connection and m_stopped between the worker and the owner
    sqlite3 *m_connection = nullptr;
    bool m_stopped = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace qelo::store
