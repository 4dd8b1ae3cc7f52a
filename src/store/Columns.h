#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSqlQuery>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include "store/TranscriptSegment.h"

#include <functional>
#include <optional>

// How record fields are kept in SQLite columns: dates as milliseconds since the epoch (UTC), identifiers as
// their canonical text, booleans as 0 or 1, absent values as NULL.
namespace qelo::store::columns {

// A column's value made where the row is written rather than where the record is: the segments of a long
// subtitle track take tens of milliseconds to encode, which a write on a worker keeps off the window's thread.
struct ValueMadeLater
{
    std::function<QVariant()> make;
};

// The value to bind: one left for later is made now.
inline QVariant valueToBind(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<ValueMadeLater>())
        return value.value<ValueMadeLater>().make();
    return value;
}

inline QVariant value(const QString &text) { return text.isNull() ? QString::fromLatin1("") : text; }
inline QVariant value(double number) { return number; }
inline QVariant value(bool flag) { return flag ? 1 : 0; }
inline QVariant value(const QDateTime &date) { return date.toMSecsSinceEpoch(); }
inline QVariant value(const QUuid &id) { return canonicalUuidText(id); }

inline QVariant value(const std::optional<QString> &text)
{
    return text ? value(*text) : QVariant(QMetaType::fromType<QString>());
}

inline QVariant value(const std::optional<QByteArray> &data)
{
    return data ? QVariant(data->isNull() ? QByteArray("") : *data) : QVariant(QMetaType::fromType<QByteArray>());
}

inline QString text(const QSqlQuery &query, int column) { return query.value(column).toString(); }
inline double real(const QSqlQuery &query, int column) { return query.value(column).toDouble(); }
inline bool flag(const QSqlQuery &query, int column) { return query.value(column).toLongLong() != 0; }

inline QDateTime date(const QSqlQuery &query, int column)
{
    return QDateTime::fromMSecsSinceEpoch(query.value(column).toLongLong(), QTimeZone::UTC);
}

inline QUuid uuid(const QSqlQuery &query, int column)
{
    return uuidFromCanonicalText(query.value(column).toString()).value_or(QUuid());
}

inline std::optional<QString> optionalText(const QSqlQuery &query, int column)
{
    const QVariant stored = query.value(column);
    return stored.isNull() ? std::nullopt : std::optional<QString>(stored.toString());
}

inline std::optional<QByteArray> optionalData(const QSqlQuery &query, int column)
{
    const QVariant stored = query.value(column);
    return stored.isNull() ? std::nullopt : std::optional<QByteArray>(stored.toByteArray());
}

} // namespace qelo::store::columns
