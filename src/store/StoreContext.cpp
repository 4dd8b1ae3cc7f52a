#include "store/StoreContext.h"

#include "store/ReplacementRule.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <functional>

namespace qelo::store {

using namespace Qt::StringLiterals;

namespace {

struct Table
{
    Entity entity;
    QLatin1StringView name;
    QList<QLatin1StringView> columns; // persisted fields in record order, after the row key "pk"
    QLatin1StringView definition;
};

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

// The search index: a trigram full-text index over the fields a search reads, so that looking for any piece of
// text of three characters or more (Chinese or Latin alike) reads the index rather than every transcript. It
// keeps no copy of the text. The triggers that keep it in step with the transcripts live in the file, so that
// every program writing the store (an older version too) keeps the index current. The version names the
// index's make-up; a store whose index is missing or of another make-up has it built again when opened.
constexpr auto searchIndexVersion = "trigram 1";
constexpr qsizetype searchIndexMinimumLength = 3; // characters; shorter texts are searched by a scan

const QLatin1StringView searchIndexTable =
    R"(CREATE VIRTUAL TABLE "TranscriptSearch" USING fts5("title", "text", "translatedText",
            content='', contentless_delete=1, tokenize='trigram case_sensitive 0'))"_L1;

const QLatin1StringView searchIndexFill =
    R"(INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
            SELECT "pk", "title", "text", "translatedText" FROM "Transcript")"_L1;

const QLatin1StringView searchIndexTriggers[] = {
    R"(CREATE TRIGGER "TranscriptSearchInsert" AFTER INSERT ON "Transcript" BEGIN
            INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                VALUES (new."pk", new."title", new."text", new."translatedText");
        END)"_L1,
    R"(CREATE TRIGGER "TranscriptSearchDelete" AFTER DELETE ON "Transcript" BEGIN
            DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk";
        END)"_L1,
    R"(CREATE TRIGGER "TranscriptSearchUpdate" AFTER UPDATE OF "pk", "title", "text", "translatedText"
            ON "Transcript"
            WHEN old."pk" IS NOT new."pk" OR old."title" IS NOT new."title" OR old."text" IS NOT new."text"
                OR old."translatedText" IS NOT new."translatedText"
        BEGIN
            DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk";
            INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                VALUES (new."pk", new."title", new."text", new."translatedText");
        END)"_L1,
};

const QLatin1StringView searchIndexTriggerNames[] = {
    "TranscriptSearchInsert"_L1, "TranscriptSearchDelete"_L1, "TranscriptSearchUpdate"_L1};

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

StoreError errorOf(const QSqlError &error)
{
    return {error.text().trimmed()};
}

std::unexpected<StoreError> failure(const QSqlQuery &query)
{
    return std::unexpected(errorOf(query.lastError()));
}

} // namespace

StoreContext::StoreContext(QString path)
    : m_path(std::move(path))
{
    static std::atomic<int> connections = 0;
    m_connectionName = u"qelo-store-%1"_s.arg(++connections);
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(0);
    connect(&m_autosave, &QTimer::timeout, this, [this] {
        if (auto saved = save(); !saved)
            qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
    });
}

std::expected<std::unique_ptr<StoreContext>, StoreError> StoreContext::open(const QString &path)
{
    if (QFileInfo(path).isDir())
        return std::unexpected(StoreError{u"“%1” is a folder."_s.arg(path)});
    std::unique_ptr<StoreContext> context(new StoreContext(path));
    if (auto opened = context->openDatabase(); !opened)
        return std::unexpected(opened.error());
    return context;
}

std::expected<std::unique_ptr<StoreContext>, StoreError> StoreContext::openInMemory()
{
    std::unique_ptr<StoreContext> context(new StoreContext(QString()));
    if (auto opened = context->openDatabase(); !opened)
        return std::unexpected(opened.error());
    return context;
}

StoreContext::~StoreContext()
{
    m_autosave.stop();
    if (m_database.isOpen() && hasChanges()) {
        if (auto saved = save(); !saved)
            qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
    }
    const QList<Record *> records = m_live.values() + m_deleted;
    m_live.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    qDeleteAll(records);
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::expected<void, StoreError> StoreContext::openDatabase()
{
    m_database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    if (!m_database.isValid())
        return std::unexpected(StoreError{u"The SQLite driver of Qt is not available."_s});
    m_database.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=5000"_s);
    if (isInMemory()) {
        m_database.setDatabaseName(u":memory:"_s);
        if (!m_database.open())
            return std::unexpected(errorOf(m_database.lastError()));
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
        return std::unexpected(errorOf(m_database.lastError()));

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
        return std::unexpected(StoreError{u"The file “%1” cannot be written."_s.arg(m_path)});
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
    const StoreError writeError = errorOf(query.lastError());
    QSqlQuery(m_database).exec(u"ROLLBACK"_s);
    if (!writable)
        return std::unexpected(writeError);

    m_searchIndexed = hasCurrentSearchIndex();
    if (!m_searchIndexed) {
        if (auto built = buildSearchIndex(); built)
            m_searchIndexed = true;
        else
            qWarning("Could not build the search index of the QELO database; searches read every transcript: %s",
                     qPrintable(built.error().description));
    }
    return {};
}

std::expected<void, StoreError> StoreContext::createStoreFile()
{
    const QString temporaryPath = m_path + u".creating"_s;
    QFile::remove(temporaryPath); // left by a creation that was interrupted
    {
        m_database.setDatabaseName(temporaryPath);
        if (!m_database.open())
            return std::unexpected(errorOf(m_database.lastError()));
        const auto created = createSchema();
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
    QSqlQuery query(m_database);
    QString version;
    if (tableNames.contains(u"Metadata"_s)
        && query.exec(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = 'schemaVersion'"_s) && query.next())
        version = query.value(0).toString();
    if (version.isEmpty())
        return std::unexpected(StoreError{u"The file “%1” is not a QELO store."_s.arg(m_path)});
    if (version != QLatin1StringView(schemaVersion))
        return std::unexpected(StoreError{u"The store has schema version %1; this version of QELO reads %2."_s.arg(
            version, QLatin1StringView(schemaVersion))});
    for (const Table &table : tables) {
        if (!tableNames.contains(QString(table.name)))
            return std::unexpected(StoreError{u"The store lacks its table %1."_s.arg(table.name)});
    }
    return {};
}

std::expected<void, StoreError> StoreContext::createSchema()
{
    if (!m_database.transaction())
        return std::unexpected(errorOf(m_database.lastError()));
    QSqlQuery query(m_database);
    QStringList statements{u"CREATE TABLE \"Metadata\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT NOT NULL)"_s};
    for (const Table &table : tables)
        statements << QString(table.definition);
    for (QLatin1StringView index : indexes)
        statements << QString(index);
    statements << QString(searchIndexTable);
    for (QLatin1StringView trigger : searchIndexTriggers)
        statements << QString(trigger);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            m_database.rollback();
            return failure(query);
        }
    }
    query.prepare(u"INSERT INTO \"Metadata\" (\"key\", \"value\") VALUES ('schemaVersion', ?), ('searchIndex', ?)"_s);
    query.addBindValue(QString::fromLatin1(schemaVersion));
    query.addBindValue(QString::fromLatin1(searchIndexVersion));
    if (!query.exec()) {
        m_database.rollback();
        return failure(query);
    }
    if (!m_database.commit()) {
        const StoreError error = errorOf(m_database.lastError());
        m_database.rollback();
        return std::unexpected(error);
    }
    m_searchIndexed = true;
    return {};
}

bool StoreContext::hasCurrentSearchIndex()
{
    QSqlQuery query(m_database);
    if (!query.exec(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = 'searchIndex'"_s) || !query.next()
        || query.value(0).toString() != QLatin1StringView(searchIndexVersion))
        return false;
    QStringList names{u"TranscriptSearch"_s};
    for (QLatin1StringView trigger : searchIndexTriggerNames)
        names << QString(trigger);
    if (!query.exec(u"SELECT name FROM sqlite_master WHERE type IN ('table', 'trigger')"_s))
        return false;
    while (query.next())
        names.removeAll(query.value(0).toString());
    return names.isEmpty();
}

// Builds the search index of a store written without it (or with an index of another make-up) in one
// transaction: the store either gains the whole index with its triggers or stays exactly as it was. The
// transcripts themselves are only read. A store whose index cannot be built still opens, and searches it by
// a scan.
std::expected<void, StoreError> StoreContext::buildSearchIndex()
{
    QSqlQuery query(m_database);
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return failure(query);
    // Another program may have built it while this one waited for the write lock.
    if (hasCurrentSearchIndex()) {
        QSqlQuery(m_database).exec(u"ROLLBACK"_s);
        return {};
    }
    QStringList statements;
    for (QLatin1StringView trigger : searchIndexTriggerNames)
        statements << u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(trigger));
    statements << u"DROP TABLE IF EXISTS \"TranscriptSearch\""_s << QString(searchIndexTable)
               << QString(searchIndexFill);
    for (QLatin1StringView trigger : searchIndexTriggers)
        statements << QString(trigger);
    statements << u"INSERT OR REPLACE INTO \"Metadata\" (\"key\", \"value\") VALUES ('searchIndex', '%1')"_s.arg(
        QLatin1StringView(searchIndexVersion));
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            const StoreError error = errorOf(query.lastError());
            QSqlQuery(m_database).exec(u"ROLLBACK"_s);
            return std::unexpected(error);
        }
    }
    if (!query.exec(u"COMMIT"_s)) {
        const StoreError error = errorOf(query.lastError());
        QSqlQuery(m_database).exec(u"ROLLBACK"_s);
        return std::unexpected(error);
    }
    return {};
}

void StoreContext::insert(Record *record)
{
    if (!record || record->m_context == this)
        return;
    if (record->m_context) {
        qWarning("A record cannot move to another store context.");
        return;
    }
    record->m_context = this;
    record->m_row = nextRow(record->entity());
    record->setParent(this);
    m_live.insert(record->persistentId(), record);
    m_inserted.append(record);
    scheduleSave();
}

void StoreContext::remove(Record *record)
{
    if (!record || record->m_context != this || m_deleted.contains(record))
        return;
    m_live.remove(record->persistentId());
    m_updated.removeOne(record);
    if (m_inserted.removeOne(record)) {
        record->m_context = nullptr;
        delete record;
        return;
    }
    m_deleted.append(record);
    scheduleSave();
}

// Row keys are handed out at insert() so that a record keeps its identity before and after its first save.
// Another program (a second instance) may write the same file, so keys are reserved in the file itself, a
// block at a time, inside a write transaction: the highest of the reservation and the rows really stored.
qint64 StoreContext::nextRow(Entity entity)
{
    RowBlock &block = m_rowBlocks[entity];
    if (block.next > block.last) {
        if (auto reserved = reserveRows(entity); reserved) {
            block = *reserved;
        } else {
            // The save that follows reports the same failure; until then keys follow the stored rows.
            qWarning("Could not reserve record keys in the QELO database: %s",
                     qPrintable(reserved.error().description));
            QSqlQuery query(m_database);
            qint64 next = block.next;
            if (query.exec(u"SELECT max(\"pk\") FROM %1"_s.arg(quoted(tableOf(entity).name))) && query.next())
                next = std::max(next, query.value(0).toLongLong() + 1);
            block = {next, next};
        }
    }
    return block.next++;
}

std::expected<StoreContext::RowBlock, StoreError> StoreContext::reserveRows(Entity entity)
{
    constexpr qint64 blockSize = 256;
    const Table &table = tableOf(entity);
    const QString key = u"reservedRows."_s + QString(table.name);
    QSqlQuery query(m_database);
    const auto abandon = [&] {
        const StoreError error = errorOf(query.lastError());
        QSqlQuery(m_database).exec(u"ROLLBACK"_s);
        return std::unexpected(error);
    };
    if (!query.exec(u"BEGIN IMMEDIATE"_s))
        return failure(query);
    if (!query.exec(u"SELECT max(\"pk\") FROM %1"_s.arg(quoted(table.name))) || !query.next())
        return abandon();
    qint64 highest = std::max(query.value(0).toLongLong(), m_rowBlocks.value(entity).next - 1);
    query.prepare(u"SELECT \"value\" FROM \"Metadata\" WHERE \"key\" = ?"_s);
    query.addBindValue(key);
    if (!query.exec())
        return abandon();
    if (query.next())
        highest = std::max(highest, query.value(0).toLongLong());
    query.prepare(u"INSERT OR REPLACE INTO \"Metadata\" (\"key\", \"value\") VALUES (?, ?)"_s);
    query.addBindValue(key);
    query.addBindValue(QString::number(highest + blockSize));
    if (!query.exec())
        return abandon();
    if (!query.exec(u"COMMIT"_s))
        return abandon();
    return RowBlock{highest + 1, highest + blockSize};
}

bool StoreContext::hasChanges() const
{
    return !m_inserted.isEmpty() || !m_updated.isEmpty() || !m_deleted.isEmpty();
}

std::expected<void, StoreError> StoreContext::save()
{
    m_autosave.stop();
    if (!hasChanges())
        return {};
    if (!m_database.transaction())
        return std::unexpected(errorOf(m_database.lastError()));
    if (auto written = writePending(); !written) {
        m_database.rollback();
        return written;
    }
    if (!m_database.commit()) {
        const StoreError error = errorOf(m_database.lastError());
        m_database.rollback();
        return std::unexpected(error);
    }
    QList<Entity> entities;
    for (const Record *record : m_inserted + m_updated + m_deleted) {
        if (!entities.contains(record->entity()))
            entities.append(record->entity());
    }
    std::ranges::sort(entities);
    const QList<Record *> deleted = m_deleted;
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    for (Record *record : deleted) {
        record->m_context = nullptr;
        record->deleteLater();
    }
    emit changed(entities);
    return {};
}

std::expected<void, StoreError> StoreContext::writePending()
{
    QSqlQuery query(m_database);
    const auto run = [&](const QString &statement, const QVariantList &values) -> std::expected<void, StoreError> {
        if (!query.prepare(statement))
            return failure(query);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            return failure(query);
        return {};
    };

    for (Record *record : std::as_const(m_inserted)) {
        const Table &table = tableOf(record->entity());
        const QString placeholders = QStringList(table.columns.size() + 1, u"?"_s).join(u", ");
        const QString statement =
            u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table.name), columnList(table), placeholders);
        if (auto done = run(statement, QVariantList{record->m_row} + record->columnValues()); !done)
            return done;
    }
    for (Record *record : std::as_const(m_updated)) {
        const Table &table = tableOf(record->entity());
        QStringList assignments;
        for (QLatin1StringView column : table.columns)
            assignments << quoted(column) + u" = ?"_s;
        const QString statement =
            u"UPDATE %1 SET %2 WHERE \"pk\" = ?"_s.arg(quoted(table.name), assignments.join(u", "));
        if (auto done = run(statement, record->columnValues() + QVariantList{record->m_row}); !done)
            return done;
    }
    for (Record *record : std::as_const(m_deleted)) {
        const QString statement = u"DELETE FROM %1 WHERE \"pk\" = ?"_s.arg(quoted(tableOf(record->entity()).name));
        if (auto done = run(statement, {record->m_row}); !done)
            return done;
    }
    return {};
}

void StoreContext::noteChanged(Record *record)
{
    if (m_inserted.contains(record) || m_deleted.contains(record) || m_updated.contains(record))
        return;
    m_updated.append(record);
    scheduleSave();
}

void StoreContext::forget(Record *record)
{
    m_live.remove(record->persistentId());
    m_inserted.removeOne(record);
    m_updated.removeOne(record);
    m_deleted.removeOne(record);
}

// A query should see every record, so pending changes are written first. When that fails the query still
// answers from what is stored, and the changes stay pending for the next save.
void StoreContext::savePendingBeforeQuery()
{
    if (!hasChanges())
        return;
    if (auto saved = save(); !saved)
        qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
}

bool StoreContext::isPendingDeletion(const RecordId &id) const
{
    return std::ranges::any_of(m_deleted, [&](const Record *record) { return record->persistentId() == id; });
}

void StoreContext::scheduleSave()
{
    if (!m_autosave.isActive())
        m_autosave.start();
}

template <typename R>
std::expected<QList<R *>, StoreError> StoreContext::fetch(const QString &filter, const QVariantList &bindings,
                                                          const QString &order, qsizetype limit, qsizetype offset)
{
    savePendingBeforeQuery();
    const Table &table = tableOf(R::staticEntity);
    QString statement = u"SELECT %1 FROM %2"_s.arg(columnList(table), quoted(table.name));
    if (!filter.isEmpty())
        statement += u" WHERE "_s + filter;
    statement += u" ORDER BY "_s + order + u" LIMIT ? OFFSET ?"_s;

    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    query.prepare(statement);
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    query.addBindValue(limit < 0 ? qint64(-1) : qint64(limit));
    query.addBindValue(qint64(offset));
    if (!query.exec())
        return failure(query);

    QList<R *> records;
    while (query.next()) {
        const RecordId id{table.entity, query.value(0).toLongLong()};
        if (isPendingDeletion(id))
            continue;
        Record *record = m_live.value(id);
        if (!record) {
            record = new R();
            record->m_row = id.row;
            record->loadColumns(query, 1);
            record->m_context = this;
            record->setParent(this);
            m_live.insert(id, record);
        }
        records.append(static_cast<R *>(record));
    }
    return records;
}

std::expected<qsizetype, StoreError> StoreContext::count(Entity entity, const QString &filter,
                                                         const QVariantList &bindings)
{
    savePendingBeforeQuery();
    QString statement = u"SELECT count(*) FROM %1"_s.arg(quoted(tableOf(entity).name));
    if (!filter.isEmpty())
        statement += u" WHERE "_s + filter;
    QSqlQuery query(m_database);
    query.prepare(statement);
    for (const QVariant &value : bindings)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return failure(query);
    return qsizetype(query.value(0).toLongLong());
}

namespace {

struct Filter
{
    QStringList conditions;
    QVariantList bindings;

    QString clause() const { return conditions.join(u" AND "_s); }
};

Filter kindFilter(const TranscriptQuery &query)
{
    Filter filter;
    if (query.kindRaw) {
        filter.conditions << u"\"kindRaw\" = ?"_s;
        filter.bindings << *query.kindRaw;
    }
    if (query.kind == TranscriptKind::dictation) {
        QStringList others;
        for (TranscriptKind kind : allTranscriptKinds) {
            if (kind != TranscriptKind::dictation) {
                others << u"?"_s;
                filter.bindings << rawValue(kind);
            }
        }
        filter.conditions << u"\"kindRaw\" NOT IN (%1)"_s.arg(others.join(u", "));
    } else if (query.kind) {
        filter.conditions << u"\"kindRaw\" = ?"_s;
        filter.bindings << rawValue(*query.kind);
    }
    return filter;
}

QString transcriptOrder(const TranscriptQuery &query)
{
    const QString direction = query.newestFirst ? u"DESC"_s : u"ASC"_s;
    return u"\"createdAt\" %1, \"pk\" %1"_s.arg(direction);
}

bool hasNoCase(QChar c)
{
    return c.toLower() == c && c.toUpper() == c && c.toCaseFolded() == c;
}

// How a search text is looked for. The index answers for texts of three characters or more. Shorter texts are
// scanned for: a text without letters that have a case (Chinese, digits, punctuation) as it stands, which
// instr() does exactly and fast; a text of ASCII letters by SQLite's LIKE, which ignores the case of ASCII
// letters only; any other text here, ignoring the case of every letter.
enum class SearchMethod { none, index, instr, like, here };

SearchMethod searchMethod(const QString &search, bool indexed)
{
    if (search.isEmpty())
        return SearchMethod::none;
    if (indexed && QStringView(search).toUcs4().size() >= searchIndexMinimumLength)
        return SearchMethod::index;
    if (std::ranges::all_of(search, hasNoCase))
        return SearchMethod::instr;
    if (std::ranges::all_of(search, [](QChar c) { return c.unicode() < 0x80 || hasNoCase(c); }))
        return SearchMethod::like;
    return SearchMethod::here;
}

// The search text as one quoted phrase of the index's query language, so that every character in it (quotes,
// operators, asterisks, parentheses) is looked for as it stands.
QString indexPhrase(const QString &search)
{
    return u'"' + QString(search).replace(u'"', u"\"\""_s) + u'"';
}

QString likePattern(const QString &search)
{
    QString escaped;
    for (QChar c : search) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

} // namespace

std::expected<QList<Transcript *>, StoreError> StoreContext::transcripts(const TranscriptQuery &query)
{
    const Filter filter = kindFilter(query);
    return fetch<Transcript>(filter.clause(), filter.bindings, transcriptOrder(query), query.limit, query.offset);
}

namespace {

// The identities of the transcripts a query lists on one connection, leaving out those `skipped` names.
std::expected<QList<RecordId>, StoreError> readTranscriptIds(const QSqlDatabase &database, bool indexed,
                                                             const TranscriptQuery &query, const QString &containing,
                                                             const std::function<bool(const RecordId &)> &skipped)
{
    Filter filter = kindFilter(query);
    const SearchMethod method = searchMethod(containing, indexed);
    const QStringList searchedColumns{u"\"text\""_s, u"\"title\""_s, u"\"translatedText\""_s};
    QStringList alternatives;
    switch (method) {
    case SearchMethod::index:
        filter.conditions << u"\"pk\" IN (SELECT \"rowid\" FROM \"TranscriptSearch\" WHERE \"TranscriptSearch\" MATCH ?)"_s;
        filter.bindings << indexPhrase(containing);
        break;
    case SearchMethod::instr:
        for (const QString &column : searchedColumns) {
            alternatives << u"instr(%1, ?) > 0"_s.arg(column);
            filter.bindings << containing;
        }
        filter.conditions << u'(' + alternatives.join(u" OR "_s) + u')';
        break;
    case SearchMethod::like:
        for (const QString &column : searchedColumns) {
            alternatives << u"%1 LIKE ? ESCAPE '\\'"_s.arg(column);
            filter.bindings << likePattern(containing);
        }
        filter.conditions << u'(' + alternatives.join(u" OR "_s) + u')';
        break;
    case SearchMethod::none:
    case SearchMethod::here: break;
    }
    const bool searchHere = method == SearchMethod::here;
    QString statement = searchHere ? u"SELECT \"pk\", \"text\", \"title\", \"translatedText\" FROM \"Transcript\""_s
                                   : u"SELECT \"pk\" FROM \"Transcript\""_s;
    if (!filter.conditions.isEmpty())
        statement += u" WHERE "_s + filter.clause();
    statement += u" ORDER BY "_s + transcriptOrder(query) + u" LIMIT ? OFFSET ?"_s;

    QSqlQuery sql(database);
    sql.setForwardOnly(true);
    sql.prepare(statement);
    for (const QVariant &value : filter.bindings)
        sql.addBindValue(value);
    sql.addBindValue(query.limit < 0 ? qint64(-1) : qint64(query.limit));
    sql.addBindValue(qint64(query.offset));
    if (!sql.exec())
        return failure(sql);

    QList<RecordId> ids;
    while (sql.next()) {
        const RecordId id{Entity::transcript, sql.value(0).toLongLong()};
        if (skipped && skipped(id))
            continue;
        if (searchHere) {
            const QString text = sql.value(1).toString();
            const QString title = sql.value(2).toString();
            const QString translation = sql.value(3).toString();
            if (!text.contains(containing, Qt::CaseInsensitive) && !title.contains(containing, Qt::CaseInsensitive)
                && !translation.contains(containing, Qt::CaseInsensitive))
                continue;
        }
        ids.append(id);
    }
    return ids;
}

} // namespace

std::expected<QList<RecordId>, StoreError> StoreContext::transcriptIds(const TranscriptQuery &query,
                                                                       const QString &containing)
{
    savePendingBeforeQuery();
    return readTranscriptIds(m_database, m_searchIndexed, query, containing,
                             [this](const RecordId &id) { return isPendingDeletion(id); });
}

TranscriptIdReader::TranscriptIdReader(const QString &path, bool searchIndexed)
    : m_searchIndexed(searchIndexed)
{
    static std::atomic<int> connections = 0;
    m_connectionName = u"qelo-store-reader-%1"_s.arg(++connections);
    m_database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    m_database.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"_s);
    m_database.setDatabaseName(path);
    if (!m_database.open()) {
        m_openError = errorOf(m_database.lastError());
        return;
    }
    QSqlQuery(m_database).exec(u"PRAGMA mmap_size = 268435456"_s);
}

TranscriptIdReader::~TranscriptIdReader()
{
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::expected<QList<RecordId>, StoreError> TranscriptIdReader::transcriptIds(const TranscriptQuery &query,
                                                                             const QString &containing)
{
    if (m_openError)
        return std::unexpected(*m_openError);
    return readTranscriptIds(m_database, m_searchIndexed, query, containing, {});
}

std::expected<qsizetype, StoreError> StoreContext::transcriptCount(const std::optional<QString> &kindRaw)
{
    if (kindRaw)
        return count(Entity::transcript, u"\"kindRaw\" = ?"_s, {*kindRaw});
    return count(Entity::transcript, {}, {});
}

std::expected<QList<VocabularyTerm *>, StoreError> StoreContext::vocabularyTerms()
{
    return fetch<VocabularyTerm>({}, {}, u"\"pk\""_s);
}

std::expected<QList<ReplacementRule *>, StoreError> StoreContext::replacementRules()
{
    return fetch<ReplacementRule>({}, {}, u"\"pk\""_s);
}

std::expected<QList<SummaryTemplate *>, StoreError> StoreContext::summaryTemplates()
{
    return fetch<SummaryTemplate>({}, {}, u"\"pk\""_s);
}

std::expected<qsizetype, StoreError> StoreContext::builtInTemplateCount()
{
    return count(Entity::summaryTemplate, u"\"isBuiltIn\" = 1"_s, {});
}

Record *StoreContext::record(const RecordId &id)
{
    if (!id.isValid())
        return nullptr;
    if (Record *live = m_live.value(id))
        return live;
    return liveOrLoaded(id.entity, id.row);
}

Record *StoreContext::liveOrLoaded(Entity entity, qint64 row)
{
    const auto load = [&]<typename R>() -> Record * {
        const auto found = fetch<R>(u"\"pk\" = ?"_s, {row}, u"\"pk\""_s);
        return found && !found->isEmpty() ? found->first() : nullptr;
    };
    switch (entity) {
    case Entity::transcript: return load.template operator()<Transcript>();
    case Entity::vocabularyTerm: return load.template operator()<VocabularyTerm>();
    case Entity::replacementRule: return load.template operator()<ReplacementRule>();
    case Entity::summaryTemplate: return load.template operator()<SummaryTemplate>();
    }
    return nullptr;
}

Transcript *StoreContext::transcript(const RecordId &id)
{
    return id.entity == Entity::transcript ? static_cast<Transcript *>(record(id)) : nullptr;
}

std::expected<QList<Transcript *>, StoreError> StoreContext::transcripts(const QList<RecordId> &ids)
{
    QStringList placeholders;
    QVariantList rows;
    for (const RecordId &id : ids) {
        if (id.entity == Entity::transcript && id.isValid() && !m_live.contains(id)) {
            placeholders << u"?"_s;
            rows << id.row;
        }
    }
    if (!rows.isEmpty()) {
        if (auto loaded = fetch<Transcript>(u"\"pk\" IN (%1)"_s.arg(placeholders.join(u", ")), rows, u"\"pk\""_s);
            !loaded)
            return std::unexpected(loaded.error());
    }
    QList<Transcript *> found;
    for (const RecordId &id : ids) {
        if (id.entity == Entity::transcript && !isPendingDeletion(id)) {
            if (Record *record = m_live.value(id))
                found << static_cast<Transcript *>(record);
        }
    }
    return found;
}

Transcript *StoreContext::transcriptWithId(const QUuid &id)
{
    const auto found = fetch<Transcript>(u"\"id\" = ?"_s, {canonicalUuidText(id)}, u"\"pk\""_s, 1);
    return found && !found->isEmpty() ? found->first() : nullptr;
}

} // namespace qelo::store
