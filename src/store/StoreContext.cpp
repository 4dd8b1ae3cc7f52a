#include "store/StoreContext.h"
#include "store/Columns.h"

#include "store/ReplacementRule.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include <QFile>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QPointer>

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
// text (Chinese or Latin alike) reads the index rather than every transcript. Each field is indexed with two end
// marks after it, so that every character of a field, its last too, begins one of the index's trigrams: a text of
// one or two characters is found among the beginnings of the trigrams. The index keeps no copy of the text. The
// triggers that keep it in step with the transcripts live in the file, so that every program writing the store
// (an older version too) keeps the index current. The version names the index's make-up; a store whose index is
// missing or of another make-up has it built again when opened.
constexpr int creationWaitMs = 30'000;

constexpr auto searchIndexVersion = "trigram 2";
constexpr qsizetype searchIndexMinimumLength = 3; // characters; shorter texts are looked up by their trigrams
constexpr QChar searchIndexEndMark = u'\x01';     // follows each indexed field twice

const QLatin1StringView searchIndexTable =
    R"(CREATE VIRTUAL TABLE "TranscriptSearch" USING fts5("title", "text", "translatedText",
            content='', contentless_delete=1, tokenize='trigram case_sensitive 0'))"_L1;

// The index's trigrams with the transcripts holding each, readable on the connection that made it.
const QLatin1StringView searchIndexTermsTable =
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS temp."TranscriptSearchTerms"
            USING fts5vocab(main, "TranscriptSearch", instance))"_L1;

// What the index holds of a transcript `row` ("new", or the table's name in a SELECT from it).
QString searchIndexInsert(const QString &row)
{
    return uR"(INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText"))"_s
           + uR"( SELECT %1."pk", %1."title" || char(1, 1), %1."text" || char(1, 1),)"
             uR"( %1."translatedText" || char(1, 1))"_s.arg(row);
}

// The triggers keeping the index in step; conditions on the new and the old row, when given, limit them to the
// transcripts they name.
QStringList searchIndexTriggers(const QString &insertedWhen = {}, const QString &deletedWhen = {})
{
    const auto also = [](const QString &condition) { return condition.isEmpty() ? QString() : u" AND "_s + condition; };
    return {
        uR"(CREATE TRIGGER "TranscriptSearchInsert" AFTER INSERT ON "Transcript")"_s
            + (insertedWhen.isEmpty() ? QString() : u" WHEN "_s + insertedWhen) + u" BEGIN "_s
            + searchIndexInsert(u"new"_s) + u"; END"_s,
        uR"(CREATE TRIGGER "TranscriptSearchDelete" AFTER DELETE ON "Transcript")"_s
            + (deletedWhen.isEmpty() ? QString() : u" WHEN "_s + deletedWhen)
            + uR"( BEGIN DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk"; END)"_s,
        uR"(CREATE TRIGGER "TranscriptSearchUpdate" AFTER UPDATE OF "pk", "title", "text", "translatedText")"
        uR"( ON "Transcript" WHEN (old."pk" IS NOT new."pk" OR old."title" IS NOT new."title")"
        uR"( OR old."text" IS NOT new."text" OR old."translatedText" IS NOT new."translatedText"))"_s
            + also(deletedWhen) + also(insertedWhen)
            + uR"( BEGIN DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk"; )"_s + searchIndexInsert(u"new"_s)
            + u"; END"_s,
    };
}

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

// SQLite's primary result codes that mean the file itself is damaged: SQLITE_CORRUPT and SQLITE_NOTADB.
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

// A write transaction takes the write lock at its start, where SQLite waits for another writer as long as the
// busy timeout allows. A deferred one would take it at its first write, where a connection that has read
// meanwhile gets "database is locked" at once.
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
            result = std::unexpected(errorOf(database.lastError()));
        else
            result = work(database);
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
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
    m_searchIndexBuild.reset();
    finishBackgroundWrite();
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
    // Building the index of a large store takes seconds: searches read every transcript until it is ready.
    if (!m_searchIndexed)
        startSearchIndexBuild();
    return {};
}

std::expected<void, StoreError> StoreContext::createStoreFile()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return std::unexpected(StoreError{u"The folder “%1” cannot be written."_s.arg(folder)});
    // Programs starting at the same moment create the store one after the other: the later ones find it made.
    QLockFile creating(m_path + u".creating.lock"_s);
    if (!creating.tryLock(creationWaitMs))
        return std::unexpected(StoreError{u"The store “%1” cannot be created: another program is creating it."_s.arg(m_path)});
    if (QFileInfo::exists(m_path))
        return {};
    const QString temporaryPath = m_path + u".creating"_s;
    QFile::remove(temporaryPath); // left by a creation that was interrupted
    {
        m_database.setDatabaseName(temporaryPath);
        if (!m_database.open())
            return std::unexpected(errorOf(m_database.lastError()));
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

namespace {

bool hasCurrentSearchIndexIn(const QSqlDatabase &database)
{
    QSqlQuery query(database);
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

// While the index is being filled, its triggers keep only the transcripts up to the fill's mark in step; the
// fill itself reaches the others.
constexpr auto filledKey = "searchIndexFilled";
const QString filledMark = u"(SELECT CAST(\"value\" AS INTEGER) FROM \"Metadata\" WHERE \"key\" = '%1')"_s.arg(
    QLatin1StringView(filledKey));

QStringList fillingTriggers()
{
    return searchIndexTriggers(u"new.\"pk\" <= "_s + filledMark, u"old.\"pk\" <= "_s + filledMark);
}

QStringList dropTriggers()
{
    QStringList statements;
    for (QLatin1StringView trigger : searchIndexTriggerNames)
        statements << u"DROP TRIGGER IF EXISTS %1"_s.arg(quoted(trigger));
    return statements;
}

} // namespace

bool StoreContext::hasCurrentSearchIndex()
{
    return hasCurrentSearchIndexIn(m_database);
}

// Builds the search index of a store written without it (or with an index of another make-up) on a connection
// of its own, a slice of transcripts per write transaction, so that the program's own saves wait a moment at
// most. The index, with triggers that keep the part already filled in step, is made first; the fill's mark in
// the file lets a build that was stopped (the program quit or crashed) go on where it ended, and two programs
// filling at once share the work. The last slice puts the full triggers in place and names the index current.
// The transcripts themselves are only read. A store whose index cannot be built searches by a scan.
class StoreContext::SearchIndexBuild
{
public:
    static constexpr int sliceRows = 400;

    SearchIndexBuild(QString path, StoreContext *context)
        : m_thread(QThread::create([this, path = std::move(path), context = QPointer(context)] {
            const auto built = run(path);
            QMetaObject::invokeMethod(context.data(), [context, built] {
                if (context)
                    context->finishSearchIndexBuild(built);
            }, Qt::QueuedConnection);
        }))
    {
        m_thread->setObjectName(u"search index build"_s);
        m_thread->start(QThread::LowPriority);
    }

    ~SearchIndexBuild()
    {
        m_stop = true;
        m_thread->wait();
    }

private:
    std::expected<bool, StoreError> run(const QString &path)
    {
        return onOwnConnection(path, u"index"_s, [this](const QSqlDatabase &database) { return build(database); });
    }

    // True when the index is complete; false when the build was stopped before.
    std::expected<bool, StoreError> build(const QSqlDatabase &database)
    {
        if (auto started = start(database); !started)
            return std::unexpected(started.error());
        while (!m_stop) {
            auto filled = fillSlice(database);
            if (!filled)
                return std::unexpected(filled.error());
            if (*filled)
                return true;
        }
        return false;
    }

    static std::expected<void, StoreError> start(const QSqlDatabase &database)
    {
        if (auto begun = beginWrite(database); !begun)
            return begun;
        QSqlQuery query(database);
        // Another program may have built the index, or begun to, while this one waited for the write lock.
        const bool filling = query.exec(u"SELECT 1 FROM \"Metadata\" WHERE \"key\" = '%1'"_s.arg(
                                 QLatin1StringView(filledKey))) && query.next();
        if (filling || hasCurrentSearchIndexIn(database)) {
            rollbackWrite(database);
            return {};
        }
        QStringList statements = dropTriggers();
        statements << u"DROP TABLE IF EXISTS \"TranscriptSearch\""_s << QString(searchIndexTable)
                   << u"DELETE FROM \"Metadata\" WHERE \"key\" = 'searchIndex'"_s
                   << u"INSERT INTO \"Metadata\" (\"key\", \"value\") VALUES ('%1', '0')"_s.arg(
                          QLatin1StringView(filledKey))
                   << fillingTriggers();
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                const auto failed = failure(query);
                rollbackWrite(database);
                return failed;
            }
        }
        return commitWrite(database);
    }

    // Indexes the next slice of transcripts past the mark; true when there were none left and the index was
    // completed instead.
    static std::expected<bool, StoreError> fillSlice(const QSqlDatabase &database)
    {
        if (auto begun = beginWrite(database); !begun)
            return std::unexpected(begun.error());
        QSqlQuery query(database);
        const auto abandon = [&] {
            const StoreError error = errorOf(query.lastError());
            rollbackWrite(database);
            return std::unexpected(error);
        };
        if (hasCurrentSearchIndexIn(database)) {
            rollbackWrite(database);
            return true;
        }
        if (!query.exec(u"SELECT max(\"pk\") FROM (SELECT \"pk\" FROM \"Transcript\" WHERE \"pk\" > %1"
                        u" ORDER BY \"pk\" LIMIT %2)"_s.arg(filledMark).arg(sliceRows))
            || !query.next())
            return abandon();
        if (query.value(0).isNull()) {
            QStringList statements = dropTriggers();
            statements << searchIndexTriggers();
            statements << u"DELETE FROM \"Metadata\" WHERE \"key\" = '%1'"_s.arg(QLatin1StringView(filledKey))
                       << u"INSERT OR REPLACE INTO \"Metadata\" (\"key\", \"value\") VALUES ('searchIndex', '%1')"_s.arg(
                              QLatin1StringView(searchIndexVersion));
            for (const QString &statement : statements) {
                if (!query.exec(statement))
                    return abandon();
            }
            if (auto committed = commitWrite(database); !committed)
                return std::unexpected(committed.error());
            return true;
        }
        const qint64 last = query.value(0).toLongLong();
        if (!query.exec(searchIndexInsert(u"\"Transcript\""_s)
                        + u" FROM \"Transcript\" WHERE \"pk\" > %1 AND \"pk\" <= %2"_s.arg(filledMark).arg(last))
            || !query.exec(u"UPDATE \"Metadata\" SET \"value\" = '%1' WHERE \"key\" = '%2'"_s.arg(last).arg(
                QLatin1StringView(filledKey))))
            return abandon();
        if (auto committed = commitWrite(database); !committed)
            return std::unexpected(committed.error());
        return false;
    }

    std::atomic<bool> m_stop = false;
    std::unique_ptr<QThread> m_thread;
};

void StoreContext::startSearchIndexBuild()
{
    m_searchIndexBuild = std::make_unique<SearchIndexBuild>(m_path, this);
}

void StoreContext::finishSearchIndexBuild(const std::expected<bool, StoreError> &built)
{
    m_searchIndexBuild.reset();
    if (!built) {
        qWarning("Could not build the search index of the QELO database; searches read every transcript: %s",
                 qPrintable(built.error().description));
        return;
    }
    if (!*built)
        return;
    m_searchIndexed = true;
    emit searchIndexReady();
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
    finishBackgroundWrite();
    m_autosave.stop();
    if (!hasChanges())
        return {};
    // A save that fails for damage tells of it; any other failure (another writer holding the lock too long)
    // keeps the changes pending for the next save.
    const auto noteDamage = [this](std::expected<void, StoreError> result) {
        if (!result && result.error().damaged)
            noteFailedRead(result.error());
        return result;
    };
    if (auto begun = beginWrite(m_database); !begun)
        return noteDamage(begun);
    if (auto written = writePending(); !written) {
        rollbackWrite(m_database);
        return noteDamage(written);
    }
    if (auto committed = commitWrite(m_database); !committed)
        return noteDamage(committed);
    const QList<Entity> entities = pendingEntities();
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

// One background save: its statements run in a transaction of their own on a worker's connection.
class StoreContext::BackgroundWrite
{
public:
    BackgroundWrite(const QString &path, QList<Statement> statements, QList<Entity> entities,
                    QList<QPointer<Record>> records, StoreContext *context)
        : m_entities(std::move(entities))
        , m_records(std::move(records))
        , m_serial(++serials)
    {
        m_thread.reset(QThread::create(
            [this, path, statements = std::move(statements), context = QPointer(context), serial = m_serial] {
                m_result = write(path, statements);
                // Taken on the context's thread unless a save or query has waited for it already.
                QMetaObject::invokeMethod(context.data(), [context, serial] {
                    if (context && context->m_backgroundWrite && context->m_backgroundWrite->m_serial == serial)
                        context->finishBackgroundWrite();
                }, Qt::QueuedConnection);
            }));
        m_thread->setObjectName(u"store write"_s);
        m_thread->start();
    }

    ~BackgroundWrite() { m_thread->wait(); }

    std::expected<void, StoreError> wait()
    {
        m_thread->wait();
        return m_result;
    }
    const QList<Entity> &entities() const { return m_entities; }
    const QList<QPointer<Record>> &records() const { return m_records; }

private:
    static std::expected<void, StoreError> write(const QString &path, const QList<Statement> &statements)
    {
        return onOwnConnection(path, u"write"_s, [&statements](const QSqlDatabase &database) {
            if (auto begun = beginWrite(database); !begun)
                return begun;
            if (auto written = writeStatements(database, statements); !written) {
                rollbackWrite(database);
                return written;
            }
            return commitWrite(database);
        });
    }

    static inline std::atomic<quint64> serials = 0;
    QList<Entity> m_entities;
    QList<QPointer<Record>> m_records;
    quint64 m_serial;
    std::expected<void, StoreError> m_result;
    std::unique_ptr<QThread> m_thread;
};

void StoreContext::saveInBackground()
{
    finishBackgroundWrite();
    if (isInMemory() || !m_inserted.isEmpty() || !m_deleted.isEmpty()) {
        if (auto saved = save(); !saved)
            qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
        return;
    }
    if (m_updated.isEmpty())
        return;
    m_autosave.stop();
    QList<QPointer<Record>> records;
    for (Record *record : std::as_const(m_updated))
        records.append(record);
    m_backgroundWrite =
        std::make_unique<BackgroundWrite>(m_path, pendingStatements(), pendingEntities(), std::move(records), this);
    m_updated.clear();
}

void StoreContext::finishBackgroundWrite()
{
    if (!m_backgroundWrite)
        return;
    const std::unique_ptr<BackgroundWrite> write = std::move(m_backgroundWrite);
    const std::expected<void, StoreError> written = write->wait();
    if (written) {
        emit changed(write->entities());
        return;
    }
    // As after a failed save: the changes stay pending for the next one, and damage is told of.
    qWarning("Could not save the QELO database: %s", qPrintable(written.error().description));
    if (written.error().damaged)
        noteFailedRead(written.error());
    for (const QPointer<Record> &record : write->records()) {
        if (record && !m_updated.contains(record.data()) && !m_deleted.contains(record.data()))
            m_updated.append(record.data());
    }
}

QList<StoreContext::Statement> StoreContext::pendingStatements() const
{
    QList<Statement> statements;
    for (Record *record : std::as_const(m_inserted)) {
        const Table &table = tableOf(record->entity());
        const QString placeholders = QStringList(table.columns.size() + 1, u"?"_s).join(u", ");
        statements.append({u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(quoted(table.name), columnList(table), placeholders),
                           QVariantList{record->m_row} + record->columnValues()});
    }
    for (Record *record : std::as_const(m_updated)) {
        const Table &table = tableOf(record->entity());
        QStringList assignments;
        for (QLatin1StringView column : table.columns)
            assignments << quoted(column) + u" = ?"_s;
        statements.append({u"UPDATE %1 SET %2 WHERE \"pk\" = ?"_s.arg(quoted(table.name), assignments.join(u", ")),
                           record->columnValues() + QVariantList{record->m_row}});
    }
    for (Record *record : std::as_const(m_deleted))
        statements.append({u"DELETE FROM %1 WHERE \"pk\" = ?"_s.arg(quoted(tableOf(record->entity()).name)),
                           {record->m_row}});
    return statements;
}

std::expected<void, StoreError> StoreContext::writeStatements(const QSqlDatabase &database,
                                                              const QList<Statement> &statements)
{
    QSqlQuery query(database);
    for (const Statement &statement : statements) {
        if (!query.prepare(statement.sql))
            return failure(query);
        for (const QVariant &value : statement.values)
            query.addBindValue(columns::valueToBind(value));
        if (!query.exec())
            return failure(query);
    }
    return {};
}

std::expected<void, StoreError> StoreContext::writePending()
{
    return writeStatements(m_database, pendingStatements());
}

QList<Entity> StoreContext::pendingEntities() const
{
    QList<Entity> entities;
    for (const Record *record : m_inserted + m_updated + m_deleted) {
        if (!entities.contains(record->entity()))
            entities.append(record->entity());
    }
    std::ranges::sort(entities);
    return entities;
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
    finishBackgroundWrite();
    if (!hasChanges())
        return;
    if (auto saved = save(); !saved)
        qWarning("Could not save the QELO database: %s", qPrintable(saved.error().description));
}

bool StoreContext::isPendingDeletion(const RecordId &id) const
{
    return std::ranges::any_of(m_deleted, [&](const Record *record) { return record->persistentId() == id; });
}

// SQLite names damage where it meets it. Any other failure gets one quick check of the whole file (it reads
// every page, too slow to run at every start of a large store), so that damage elsewhere is found too.
void StoreContext::noteFailedRead(const StoreError &error)
{
    if (m_damaged || isInMemory())
        return;
    if (!error.damaged) {
        if (m_checkedAfterFailure)
            return;
        m_checkedAfterFailure = true;
        if (passesQuickCheck())
            return;
    }
    m_damaged = true;
    qWarning("The QELO database is damaged: %s", qPrintable(error.description));
    m_damageCopy = copyAside();
    emit damageFound(m_damageCopy);
}

bool StoreContext::passesQuickCheck()
{
    QSqlQuery query(m_database);
    return query.exec(u"PRAGMA quick_check"_s) && query.next() && query.value(0).toString() == u"ok";
}

// The store file and its log as they are, beside the store, named by the time; the copy's name, empty when
// the copy failed.
QString StoreContext::copyAside() const
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString copy = u"%1.damaged-%2"_s.arg(m_path, stamp);
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = u"%1.damaged-%2-%3"_s.arg(m_path, stamp).arg(n);
    if (!QFile::copy(m_path, copy))
        return {};
    const QString log = m_path + u"-wal"_s;
    if (QFileInfo(log).size() > 0 && !QFile::copy(log, copy + u"-wal"_s)) {
        QFile::remove(copy);
        return {};
    }
    return copy;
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
        return noteFailure<QList<R *>>(failure(query));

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
    // A row that cannot be read ends the rows early: that is a failure, not a shorter list.
    if (query.lastError().isValid())
        return noteFailure<QList<R *>>(failure(query));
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
        return noteFailure<qsizetype>(failure(query));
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
// tested in each transcript (of every one, or of those the index names for them, see narrowsByTerms()): a text
// without letters that have a case (Chinese, digits, punctuation) as it stands, which instr() does exactly and
// fast; a text of ASCII letters by SQLite's LIKE, which ignores the case of ASCII letters only; any other text
// here, ignoring the case of every letter. A longer text holding the index's end mark is tested so too, as the
// index would take the mark in it for the end of a field.
enum class SearchMethod { none, index, instr, like, here };

SearchMethod searchMethod(const QString &search, bool indexed)
{
    if (search.isEmpty())
        return SearchMethod::none;
    if (indexed && !search.contains(searchIndexEndMark)
        && QStringView(search).toUcs4().size() >= searchIndexMinimumLength)
        return SearchMethod::index;
    if (std::ranges::all_of(search, hasNoCase))
        return SearchMethod::instr;
    if (std::ranges::all_of(search, [](QChar c) { return c.unicode() < 0x80 || hasNoCase(c); }))
        return SearchMethod::like;
    return SearchMethod::here;
}

// Whether the index can name the transcripts that may hold a text shorter than its trigrams (one that `method`
// then tests in each of them): every character of a field begins a trigram of the index.
bool narrowsByTerms(const QString &search, SearchMethod method, bool indexed)
{
    return indexed && method != SearchMethod::none && method != SearchMethod::index
           && QStringView(search).isValidUtf16();
}

// Every form in which the index may hold a character that a comparison ignoring case takes for `c`: the
// characters of the same case folding, and the lower case of each (the index folds case by its own table).
QList<char32_t> indexedForms(char32_t c)
{
    static const QMultiHash<char32_t, char32_t> foldedFrom = [] { // by their folding, those folded to another
        QMultiHash<char32_t, char32_t> characters;
        for (char32_t code = 0; code <= QChar::LastValidCodePoint; ++code) {
            if (const char32_t folded = QChar::toCaseFolded(code); folded != code)
                characters.insert(folded, code);
        }
        return characters;
    }();
    const char32_t folded = QChar::toCaseFolded(c);
    QList<char32_t> forms;
    for (char32_t same : foldedFrom.values(folded) << folded) {
        for (char32_t form : {same, QChar::toLower(same)}) {
            if (!forms.contains(form))
                forms << form;
        }
    }
    return forms;
}

// Narrows a search for a text shorter than the index's trigrams to the transcripts holding a trigram that begins
// with it, in any form the index may hold it.
void narrowByTerms(Filter &filter, const QString &search)
{
    QStringList prefixes{QString()};
    for (char32_t c : QStringView(search).toUcs4()) {
        QStringList longer;
        for (const QString &prefix : std::as_const(prefixes)) {
            for (char32_t form : indexedForms(c))
                longer << prefix + QString::fromUcs4(&form, 1);
        }
        prefixes = longer;
    }
    constexpr char32_t lastCharacter = QChar::LastValidCodePoint;
    QStringList reads;
    for (const QString &prefix : std::as_const(prefixes)) {
        reads << u"SELECT \"doc\" FROM temp.\"TranscriptSearchTerms\" WHERE \"term\" >= ? AND \"term\" <= ?"_s;
        filter.bindings << prefix << prefix + QString::fromUcs4(&lastCharacter, 1);
    }
    filter.conditions << u"\"pk\" IN ("_s + reads.join(u" UNION ALL "_s) + u')';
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

// The identities of the transcripts a query lists on one connection, leaving out those `skipped` names; with
// `byTerms`, a text shorter than the index's trigrams is tested only in the transcripts the index names for it.
std::expected<QList<RecordId>, StoreError> readTranscriptIds(const QSqlDatabase &database, bool indexed,
                                                             const TranscriptQuery &query, const QString &containing,
                                                             const std::function<bool(const RecordId &)> &skipped,
                                                             bool byTerms = false)
{
    Filter filter = kindFilter(query);
    const SearchMethod method = searchMethod(containing, indexed);
    if (byTerms && narrowsByTerms(containing, method, indexed)) {
        if (QSqlQuery terms(database); !terms.exec(QString(searchIndexTermsTable)))
            return failure(terms);
        narrowByTerms(filter, containing);
    }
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
    // A search tested here takes its page of what it found, rather than of every transcript.
    sql.addBindValue(query.limit < 0 || searchHere ? qint64(-1) : qint64(query.limit));
    sql.addBindValue(searchHere ? qint64(0) : qint64(query.offset));
    if (!sql.exec())
        return failure(sql);

    QList<RecordId> ids;
    qsizetype toSkip = searchHere ? query.offset : 0;
    while (sql.next() && (query.limit < 0 || ids.size() < query.limit)) {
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
            if (toSkip > 0) {
                --toSkip;
                continue;
            }
        }
        ids.append(id);
    }
    if (sql.lastError().isValid())
        return failure(sql);
    return ids;
}

} // namespace

std::expected<QList<RecordId>, StoreError> StoreContext::transcriptIds(const TranscriptQuery &query,
                                                                       const QString &containing)
{
    savePendingBeforeQuery();
    return noteFailure(readTranscriptIds(m_database, m_searchIndexed, query, containing,
                                         [this](const RecordId &id) { return isPendingDeletion(id); }));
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

namespace {

constexpr qsizetype listSlice = 4096;        // transcripts one read of a stepped search goes through
constexpr qsizetype firstPageSlice = 256;    // the same while looking for the first page
constexpr qint64 indexSlice = 20'000;        // row keys one read of the search index covers
// Looking for the first page stops after this many transcripts, or this long: a text found less often than
// that is rare, and the search index finds all of it quickly.
constexpr qsizetype firstPageRows = 2000;
constexpr std::chrono::milliseconds firstPageBudget{40};

std::unexpected<StoreError> cancelledSearch()
{
    return std::unexpected(StoreError{u"The search was cancelled."_s});
}

bool containsIgnoringCase(const QSqlQuery &row, int firstColumn, const QString &search)
{
    for (int column = firstColumn; column < firstColumn + 3; ++column) {
        if (row.value(column).toString().contains(search, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Goes through the transcripts of a list in its order, a slice at a time, each read continuing after the last
// row of the one before. `visit` gets each row ("pk", "createdAt", then `columns`, with `bindings` for any
// placeholders in them) and answers whether to go on. Answers true when every transcript was visited.
std::expected<bool, StoreError> walkList(const QSqlDatabase &database, const TranscriptQuery &query,
                                         const QString &columns, const QVariantList &bindings, qsizetype slice,
                                         const std::function<bool()> &cancelled,
                                         const std::function<bool(const QSqlQuery &)> &visit)
{
    const Filter kinds = kindFilter(query);
    std::optional<std::pair<qint64, qint64>> after; // createdAt and pk of the last row visited
    while (true) {
        if (cancelled && cancelled())
            return cancelledSearch();
        Filter filter = kinds;
        if (after) {
            filter.conditions << u"(\"createdAt\", \"pk\") %1 (?, ?)"_s.arg(query.newestFirst ? u'<' : u'>');
            filter.bindings << after->first << after->second;
        }
        QString statement = u"SELECT \"pk\", \"createdAt\""_s;
        if (!columns.isEmpty())
            statement += u", "_s + columns;
        statement += u" FROM \"Transcript\""_s;
        if (!filter.conditions.isEmpty())
            statement += u" WHERE "_s + filter.clause();
        statement += u" ORDER BY "_s + transcriptOrder(query) + u" LIMIT %1"_s.arg(slice);
        QSqlQuery sql(database);
        sql.setForwardOnly(true);
        sql.prepare(statement);
        for (const QVariant &value : bindings + filter.bindings)
            sql.addBindValue(value);
        if (!sql.exec())
            return failure(sql);
        qsizetype rows = 0;
        while (sql.next()) {
            ++rows;
            after = {sql.value(1).toLongLong(), sql.value(0).toLongLong()};
            if (!visit(sql))
                return false;
        }
        if (sql.lastError().isValid())
            return failure(sql);
        if (rows < slice)
            return true;
    }
}

// The row keys the search index finds, read a range of keys at a time.
std::expected<QSet<qint64>, StoreError> indexMatches(const QSqlDatabase &database, const QString &search,
                                                     const std::function<bool()> &cancelled)
{
    QSqlQuery sql(database);
    if (!sql.exec(u"SELECT max(\"pk\") FROM \"Transcript\""_s) || !sql.next())
        return failure(sql);
    const qint64 highest = sql.value(0).toLongLong();
    QSet<qint64> found;
    for (qint64 low = 0; low < highest; low += indexSlice) {
        if (cancelled && cancelled())
            return cancelledSearch();
        sql.prepare(u"SELECT \"rowid\" FROM \"TranscriptSearch\" WHERE \"TranscriptSearch\" MATCH ?"
                    u" AND \"rowid\" > ? AND \"rowid\" <= ?"_s);
        sql.addBindValue(indexPhrase(search));
        sql.addBindValue(low);
        sql.addBindValue(low + indexSlice);
        if (!sql.exec())
            return failure(sql);
        while (sql.next())
            found.insert(sql.value(0).toLongLong());
        if (sql.lastError().isValid())
            return failure(sql);
    }
    return found;
}

// The first page of a search, found by reading the list in its order until the page is full; none when that
// takes more than a few thousand transcripts (the text is rare), or more than a moment while the text is found
// too seldom to fill the page within them. A list read to its end before either is the whole answer. A reading
// cut short by time while the text is found often enough (the machine is busy) answers the part of the page found.
std::expected<std::optional<QList<RecordId>>, StoreError>
firstPageOf(const QSqlDatabase &database, const TranscriptQuery &query, const QString &search, qsizetype size,
            const std::function<bool()> &cancelled, bool *whole)
{
    QList<RecordId> page;
    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype examined = 0;
    const auto walked = walkList(database, query, u"\"text\", \"title\", \"translatedText\""_s, {}, firstPageSlice,
                                 cancelled, [&](const QSqlQuery &row) {
                                     if (containsIgnoringCase(row, 2, search))
                                         page.append({Entity::transcript, row.value(0).toLongLong()});
                                     return page.size() < size && ++examined < firstPageRows
                                            && elapsed.durationElapsed() < firstPageBudget;
                                 });
    if (!walked)
        return std::unexpected(walked.error());
    *whole = *walked;
    if (*walked || page.size() >= size || page.size() * firstPageRows >= size * examined)
        return page;
    return std::nullopt;
}

} // namespace

std::expected<QList<RecordId>, StoreError> TranscriptIdReader::transcriptIds(const TranscriptQuery &query,
                                                                             const QString &containing,
                                                                             const SearchSteps &steps)
{
    if (m_openError)
        return std::unexpected(*m_openError);
    const SearchMethod method = searchMethod(containing, m_searchIndexed);
    if (method == SearchMethod::none || query.limit >= 0 || query.offset > 0)
        return readTranscriptIds(m_database, m_searchIndexed, query, containing, {});

    bool common = false; // a first page was found quickly
    if (steps.firstPageSize > 0) {
        bool whole = false;
        auto first = firstPageOf(m_database, query, containing, steps.firstPageSize, steps.cancelled, &whole);
        if (!first)
            return std::unexpected(first.error());
        if (whole)
            return **first;
        common = first->has_value();
        if (common && steps.firstPage)
            steps.firstPage(**first);
    }
    // The index finds a rare text's few transcripts at once, and sorting them is quick: one read answers. It
    // names those of a shorter text as quickly, which are then tested as a scan would.
    const bool byTerms = narrowsByTerms(containing, method, m_searchIndexed);
    if ((method == SearchMethod::index || byTerms) && !common) {
        if (steps.cancelled && steps.cancelled())
            return cancelledSearch();
        return readTranscriptIds(m_database, m_searchIndexed, query, containing, {}, byTerms);
    }

    // Every transcript of the list in its order, keeping those `hit` accepts.
    const auto scannedIds = [this](const TranscriptQuery &query, const QString &columns, const QVariantList &bindings,
                                   const std::function<bool()> &cancelled,
                                   const std::function<bool(const QSqlQuery &)> &hit)
        -> std::expected<QList<RecordId>, StoreError> {
        QList<RecordId> ids;
        const auto walked = walkList(m_database, query, columns, bindings, listSlice, cancelled,
                                     [&](const QSqlQuery &row) {
                                         if (hit(row))
                                             ids.append({Entity::transcript, row.value(0).toLongLong()});
                                         return true;
                                     });
        if (!walked)
            return std::unexpected(walked.error());
        return ids;
    };
    switch (method) {
    case SearchMethod::index: {
        // A common text: its matches from the index, put in the list's order by the list's own index.
        const auto matches = indexMatches(m_database, containing, steps.cancelled);
        if (!matches)
            return std::unexpected(matches.error());
        return scannedIds(query, {}, {}, steps.cancelled,
                          [&](const QSqlQuery &row) { return matches->contains(row.value(0).toLongLong()); });
    }
    case SearchMethod::instr:
    case SearchMethod::like: {
        const bool instr = method == SearchMethod::instr;
        QStringList tests;
        QVariantList bindings;
        for (const QString &column : {u"\"text\""_s, u"\"title\""_s, u"\"translatedText\""_s}) {
            tests << (instr ? u"instr(%1, ?) > 0"_s : u"%1 LIKE ? ESCAPE '\\'"_s).arg(column);
            bindings << (instr ? containing : likePattern(containing));
        }
        return scannedIds(query, u"coalesce("_s + tests.join(u" OR "_s) + u", 0)"_s, bindings,
                          steps.cancelled, [](const QSqlQuery &row) { return row.value(2).toBool(); });
    }
    case SearchMethod::here:
    case SearchMethod::none:
        return scannedIds(query, u"\"text\", \"title\", \"translatedText\""_s, {}, steps.cancelled,
                          [&](const QSqlQuery &row) { return containsIgnoringCase(row, 2, containing); });
    }
    Q_UNREACHABLE_RETURN(QList<RecordId>());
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
