// Opening a store file: creating a new one with its schema, and checking that an existing one is a store of
// this schema that can be written.
#include "store/StoreContext.h"
#include "store/SearchIndex.h"
#include "store/StoreSchema.h"
#include "store/StoreSql.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

namespace internal {

namespace {

const Table tables[] = {
    {Entity::transcript,
     "Transcript"_L1,
     {"id"_L1, "createdAt"_L1, "kindRaw"_L1, "title"_L1, "sourceName"_L1, "sourcePath"_L1, "audioFileName"_L1,
      "duration"_L1, "detectedLanguage"_L1, "rawText"_L1, "text"_L1, "translatedText"_L1, "summary"_L1,
      "summaryTemplateName"_L1, "appName"_L1, "segmentsData"_L1, "speakerNamesData"_L1, "subtitleStyleData"_L1,
      "translationLanguage"_L1},
     R"(CREATE TABLE "Transcript" (
            "pk" INTEGER PRIMARY KEY, "id" TEXT NOT NULL, "createdAt" INTEGER NOT NULL,
            "kindRaw" TEXT NOT NULL DEFAULT 'dictation', "title" TEXT NOT NULL DEFAULT '', "sourceName" TEXT,
            "sourcePath" TEXT, "audioFileName" TEXT, "duration" REAL NOT NULL DEFAULT 0, "detectedLanguage" TEXT,
            "rawText" TEXT NOT NULL DEFAULT '', "text" TEXT NOT NULL DEFAULT '', "translatedText" TEXT,
            "summary" TEXT, "summaryTemplateName" TEXT, "appName" TEXT, "segmentsData" BLOB,
            "speakerNamesData" BLOB, "subtitleStyleData" BLOB, "translationLanguage" TEXT))"_L1},
    {Entity::vocabularyTerm,
     "VocabularyTerm"_L1,
     {"term"_L1, "createdAt"_L1},
     R"(CREATE TABLE "VocabularyTerm" (
            "pk" INTEGER PRIMARY KEY, "term" TEXT NOT NULL DEFAULT '', "createdAt" INTEGER NOT NULL))"_L1},
    {Entity::replacementRule,
     "ReplacementRule"_L1,
     {"find"_L1, "replace"_L1, "caseSensitive"_L1, "enabled"_L1, "createdAt"_L1},
     R"(CREATE TABLE "ReplacementRule" (
            "pk" INTEGER PRIMARY KEY, "find" TEXT NOT NULL DEFAULT '', "replace" TEXT NOT NULL DEFAULT '',
            "caseSensitive" INTEGER NOT NULL DEFAULT 0, "enabled" INTEGER NOT NULL DEFAULT 1,
            "createdAt" INTEGER NOT NULL))"_L1},
    {Entity::summaryTemplate,
     "SummaryTemplate"_L1,
     {"name"_L1, "prompt"_L1, "isBuiltIn"_L1, "createdAt"_L1},
     R"(CREATE TABLE "SummaryTemplate" (
            "pk" INTEGER PRIMARY KEY, "name" TEXT NOT NULL DEFAULT '', "prompt" TEXT NOT NULL DEFAULT '',
            "isBuiltIn" INTEGER NOT NULL DEFAULT 0, "createdAt" INTEGER NOT NULL))"_L1},
};

// Lists are read newest first and by kind, and transcripts are looked up by id; these keep that fast in a
// large store.
const QLatin1StringView indexes[] = {
    R"(CREATE INDEX "TranscriptByCreatedAt" ON "Transcript" ("createdAt"))"_L1,
    R"(CREATE INDEX "TranscriptByKind" ON "Transcript" ("kindRaw", "createdAt"))"_L1,
    R"(CREATE INDEX "TranscriptById" ON "Transcript" ("id"))"_L1,
};

constexpr int creationWaitMs = 30'000;

} // namespace

const Table &tableOf(Entity entity)
{
    return tables[int(entity)];
}

QString quoted(QLatin1StringView identifier)
{
    return u'"' + QString(identifier) + u'"';
}

QString columnList(const Table &table)
{
    QStringList names{u"\"pk\""_s};
    for (QLatin1StringView column : table.columns)
        names << quoted(column);
    return names.join(u", ");
}

} // namespace internal

std::expected<void, StoreError> StoreContext::openDatabase()
{
    m_database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    if (!m_database.isValid())
        return std::unexpected(StoreError{u"The SQLite driver of Qt is not available."_s});
    m_database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (isInMemory()) {
        m_database.setDatabaseName(u":memory:"_s);
        if (!m_database.open())
            return std::unexpected(errorOf(m_database));
        return createSchema();
    }

    // Only a missing file becomes a new store. It is built under a temporary name and moved into place
    // complete, so neither a crash while creating it nor another program's file at the path is ever taken
    // for an empty store.
    if (!QFileInfo::exists(m_path)) {
        if (auto created = createStoreFile(); !created)
            return created;
    }
    m_database.setDatabaseName(m_path);
    if (!m_database.open())
        return std::unexpected(errorOf(m_database));

    // Everything up to the check of the schema only reads, so a file that is no store stays as it was.
    QSqlQuery query(m_database);
    if (!query.exec(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s))
        return failure(query);
    QStringList tableNames;
    while (query.next())
        tableNames << query.value(0).toString();
    if (auto checked = checkSchema(tableNames); !checked)
        return checked;

    if (!QFileInfo(m_path).isWritable())
        return std::unexpected(StoreError{u"The file “%1” cannot be written."_s.arg(m_path), StoreError::Cause::readOnly});
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s))
        return failure(query);
    if (!query.next() || query.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
        return std::unexpected(StoreError{u"The database cannot use write-ahead logging."_s});
    // Reading through a memory map makes a search through a large library about a third faster; where
    // the map is refused the store reads as before.
    query.exec(u"PRAGMA mmap_size = 268435456"_s);
    // Proves the file can be written now rather than at the first save: taking the write lock alone
    // succeeds on a read-only file in write-ahead-log mode, so a row is really changed and rolled back.
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return failure(query);
    const bool writable =
        query.exec(u"UPDATE \"Metadata\" SET \"value\" = \"value\" WHERE \"key\" = 'schemaVersion'"_s);
    const StoreError writeError = errorOf(query);
    QSqlQuery(m_database).exec(u"ROLLBACK"_s);
    if (!writable)
        return std::unexpected(writeError);

    writeKeptChanges();
    m_searchIndexed = hasCurrentSearchIndex();
    // Building the index of a large store takes seconds: searches read every transcript until it is ready.
    if (!m_searchIndexed)
        startSearchIndexBuild();
    return {};
}

std::expected<void, StoreError> StoreContext::createStoreFile()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return std::unexpected(StoreError{u"The folder “%1” cannot be written."_s.arg(folder), StoreError::Cause::readOnly});
    // Programs starting at the same moment create the store one after the other: the later ones find it made.
    QLockFile creating(m_path + u".creating.lock"_s);
    if (!creating.tryLock(creationWaitMs))
        return std::unexpected(StoreError{u"The store “%1” cannot be created: another program is creating it."_s.arg(m_path),
                                                     StoreError::Cause::busy});
    if (QFileInfo::exists(m_path))
        return {};
    const QString temporaryPath = m_path + u".creating"_s;
    QFile::remove(temporaryPath); // left by a creation that was interrupted
    {
        m_database.setDatabaseName(temporaryPath);
        if (!m_database.open())
            return std::unexpected(errorOf(m_database));
        auto created = createSchema();
        // Made in write-ahead-log mode, which the file keeps, so that no opener has to change it.
        if (created && !QSqlQuery(u"PRAGMA journal_mode=WAL"_s, m_database).next())
            created = std::unexpected(StoreError{u"The database cannot use write-ahead logging."_s});
        m_database.close();
        if (!created) {
            QFile::remove(temporaryPath);
            return created;
        }
    }
    // rename() refuses to replace a file that appeared at the path in the meantime.
    if (!QFile::rename(temporaryPath, m_path)) {
        QFile::remove(temporaryPath);
        if (!QFileInfo::exists(m_path))
            return std::unexpected(StoreError{u"The store “%1” cannot be created."_s.arg(m_path)});
    }
    return {};
}

std::expected<void, StoreError> StoreContext::checkSchema(const QStringList &tableNames)
{
    const auto notAStore = [this](const QString &why) {
        return std::unexpected(StoreError{u"The file “%1” is not a QELO store: %2"_s.arg(m_path, why),
                                          StoreError::Cause::notAStore});
    };
    if (!tableNames.contains(u"Metadata"_s))
        return notAStore(u"it has no table Metadata."_s);
    // A read that fails is that failure (damage in the table's pages, a lock), not a file of another kind.
    QSqlQuery query(m_database);
    if (!query.exec(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = 'schemaVersion'"_s))
        return failure(query);
    const QString version = query.next() ? query.value(0).toString() : QString();
    if (query.lastError().isValid())
        return failure(query);
    if (version.isEmpty())
        return notAStore(u"it names no schema version."_s);
    if (version != QLatin1StringView(schemaVersion))
        return std::unexpected(StoreError{u"The store has schema version %1; this version of QELO reads %2."_s.arg(
                                              version, QLatin1StringView(schemaVersion)),
                                          StoreError::Cause::newerSchema});
    for (const Table &table : tables) {
        if (!tableNames.contains(QString(table.name)))
            return notAStore(u"it lacks the table %1."_s.arg(table.name));
    }
    return {};
}

std::expected<void, StoreError> StoreContext::createSchema()
{
    if (auto begun = beginWrite(m_database); !begun)
        return begun;
    QSqlQuery query(m_database);
    QStringList statements{u"CREATE TABLE \"Metadata\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT NOT NULL)"_s};
    for (const Table &table : tables)
        statements << QString(table.definition);
    for (QLatin1StringView index : indexes)
        statements << QString(index);
    statements << QString(searchIndexTable);
    statements << searchIndexTriggers();
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const auto failed = failure(query);
            rollbackWrite(m_database);
            return failed;
        }
    }
    query.prepare(u"INSERT INTO \"Metadata\" (\"key\", \"value\") VALUES ('schemaVersion', ?), ('searchIndex', ?)"_s);
    query.addBindValue(QString::fromLatin1(schemaVersion));
    query.addBindValue(QString::fromLatin1(searchIndexVersion));
    if (!query.exec()) {
        const auto failed = failure(query);
        rollbackWrite(m_database);
        return failed;
    }
    if (auto committed = commitWrite(m_database); !committed)
        return committed;
    m_searchIndexed = true;
    return {};
}

} // namespace qelo::store
