/*
 * Lets a test read or change a SQLite file with plain statements, past the store's own objects,
 * and hands failures back as values.
 */
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

// A second, independent connection to a store file, as another program would open it.
class RawConnection
{
public:
    // The counter gives each connection its own name, raw-1, raw-2 and so on; adding a database
    // under a name in use would replace the earlier connection.
    explicit RawConnection(const QString &path)
        : m_name(QStringLiteral("raw-%1").arg(++s_count))
    {
        auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        database.open();
    }
    // Qt wants no query or database handle left on a connection being removed; the methods keep
    // theirs local, so none outlives its call.
    ~RawConnection() { QSqlDatabase::removeDatabase(m_name); }

    // Gives the first column of the first row, or an invalid QVariant when the statement fails or
    // finds no row.
    QVariant value(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }
    bool exec(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        return query.exec(statement);
    }
    // Every row of a statement, each row's columns joined, in the statement's order.
    QStringList rows(const QString &statement) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name));
        QStringList rows;
        if (!query.exec(statement))
            return {QStringLiteral("failed: ") + statement};
        while (query.next()) {
            QStringList columns;
            // NULL is spelled out so that it differs from an empty string.
            for (int column = 0; column < query.record().count(); ++column)
                columns << (query.value(column).isNull() ? QStringLiteral("NULL") : query.value(column).toString());
            rows << columns.join(u'\x1f');
        }
        return rows;
    }

private:
    inline static int s_count = 0;
    QString m_name;
};
