#pragma once

// The write path's worker: pending record changes written on a connection of their own.

#include "store/StoreContext.h"

#include <QPointer>
#include <QThread>

#include <atomic>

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

} // namespace qelo::store
