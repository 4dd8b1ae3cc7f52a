#include "store/StoreSql.h"

namespace qelo::store::internal {

bool meansDamage(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return numeric && (code == 11 || code == 26);
}

StoreError errorOf(const QSqlError &error)
{
    return {error.text().trimmed(), meansDamage(error)};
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

} // namespace qelo::store::internal
