// Changes that could not be saved when the store closed (the disk full, the folder turned read-only): kept in a
// file of their own, beside the store or, when its folder cannot be written, in the user's cache, and written into
// the store when it next opens.
#include "store/Columns.h"
#include "store/StoreContext.h"
#include "store/StoreSql.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

namespace {

// The second form keeps with each statement the files to delete once it is written; the first is still read.
constexpr auto keptChangesMark = "QELO kept changes 2";
constexpr auto keptChangesWithoutFilesMark = "QELO kept changes 1";

// Where the changes of the store at `path` may be kept, the first choice first.
QStringList keptChangesPaths(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString key = QString::fromLatin1(
        QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    QStringList paths{absolute + u".unsaved"_s};
    if (!cache.isEmpty())
        paths << QDir(cache).filePath(u"qelo/unsaved-%1"_s.arg(key));
    return paths;
}

struct KeptStatement
{
    QString sql;
    QVariantList values;
    QStringList filesAfter;
};

QList<KeptStatement> readKept(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QDataStream stream(&in);
    QByteArray mark;
    QString storePath;
    qint64 count = 0;
    stream >> mark >> storePath >> count;
    const bool withFiles = mark == keptChangesMark;
    if ((!withFiles && mark != keptChangesWithoutFilesMark) || count < 0)
        return {};
    QList<KeptStatement> statements;
    for (qint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        KeptStatement statement;
        stream >> statement.sql >> statement.values;
        if (withFiles)
            stream >> statement.filesAfter;
        statements.append(statement);
    }
    if (stream.status() != QDataStream::Ok) {
        qWarning("The kept changes in %s are cut short; those read are written", qPrintable(file));
        statements.removeLast();
    }
    return statements;
}

} // namespace

void StoreContext::keepUnsaved()
{
    QList<KeptStatement> statements;
    const QStringList paths = keptChangesPaths(m_path);
    for (const QString &path : paths)
        statements += readKept(path); // changes kept at an earlier close that could not be written since
    for (const Statement &statement : pendingStatements()) {
        QVariantList values;
        for (const QVariant &value : statement.values)
            values.append(columns::valueToBind(value));
        statements.append({statement.sql, values, statement.filesAfter});
    }
    for (const QString &path : paths) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            continue;
        QDataStream stream(&out);
        stream << QByteArray(keptChangesMark) << QFileInfo(m_path).absoluteFilePath() << qint64(statements.size());
        for (const KeptStatement &statement : std::as_const(statements))
            stream << statement.sql << statement.values << statement.filesAfter;
        if (stream.status() != QDataStream::Ok || !out.commit())
            continue;
        qWarning("%lld changes that could not be saved are kept in %s until the store can be written",
                 qlonglong(statements.size()), qPrintable(path));
        // The other place may hold what is now in this one.
        for (const QString &other : paths) {
            if (other != path)
                QFile::remove(other);
        }
        return;
    }
    qCritical("%lld changes that could not be saved could not be kept either", qlonglong(statements.size()));
}

void StoreContext::writeKeptChanges()
{
    QStringList files;
    for (const QString &path : keptChangesPaths(m_path)) {
        if (QFileInfo::exists(path))
            files << path;
    }
    if (files.isEmpty())
        return;
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).lastModified() < QFileInfo(b).lastModified();
    });
    qsizetype written = 0;
    const auto turn = m_writeTurns->urgent();
    if (auto begun = beginWrite(m_database); !begun) {
        qWarning("Could not write the kept changes: %s", qPrintable(begun.error().description));
        return;
    }
    QSqlQuery query(m_database);
    QStringList filesAfter;
    for (const QString &file : std::as_const(files)) {
        for (const KeptStatement &statement : readKept(file)) {
            query.prepare(statement.sql);
            for (const QVariant &value : statement.values)
                query.addBindValue(value);
            // A change the store has since made impossible (a row another program wrote meanwhile) is left out.
            if (query.exec()) {
                ++written;
                filesAfter += statement.filesAfter;
            } else {
                qWarning("A kept change could not be written: %s", qPrintable(query.lastError().text()));
            }
        }
    }
    if (auto committed = commitWrite(m_database); !committed) {
        qWarning("Could not write the kept changes: %s", qPrintable(committed.error().description));
        return;
    }
    for (const QString &file : std::as_const(files))
        QFile::remove(file);
    removeFiles(filesAfter);
    m_restoredChanges = written;
}

} // namespace qelo::store
