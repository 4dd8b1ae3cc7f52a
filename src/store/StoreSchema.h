#pragma once

// The store's tables: how each entity is laid out in the file.

#include "store/Record.h"

#include <QList>
#include <QString>

namespace qelo::store::internal {

struct Table
{
    Entity entity;
    QLatin1StringView name;
    QList<QLatin1StringView> columns; // persisted fields in record order, after the row key "pk"
    QLatin1StringView definition;
};

const Table &tableOf(Entity entity);
QString quoted(QLatin1StringView identifier);
// The row key and the persisted fields of a table, quoted, in record order.
QString columnList(const Table &table);

} // namespace qelo::store::internal
