#pragma once

#include "store/Record.h"
#include "store/StoreError.h"
#include "store/TranscriptSegment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace qelo::store {

namespace internal {
class WriteTurns;
}
class Transcript;
class VocabularyTerm;
class ReplacementRule;
class SummaryTemplate;

struct TranscriptQuery
{
    std::optional<QString> kindRaw = std::nullopt; // only transcripts whose kindRaw is exactly this
    // Only transcripts of this kind as the lists read it: a kindRaw that names no kind counts as a dictation.
    std::optional<TranscriptKind> kind = std::nullopt;
    bool newestFirst = true;                       // by createdAt; oldest first otherwise
    qsizetype limit = -1;                          // all when negative
    qsizetype offset = 0;
};

// The store of records: one SQLite file in write-ahead-log mode (or a private in-memory database) and the
// live record objects fetched from it or inserted into it, one object per record. Changes to those objects
// are tracked and written by save() in one transaction; a change also schedules a save on the next turn of
// the event loop, and every query first saves what is pending, so queries see the current records.
// After each save that wrote something, changed() tells lists and queries which kinds of record to look at
// again. Main thread only.
class StoreContext : public QObject
{
    Q_OBJECT

public:
    static constexpr auto schemaVersion = "1.0.0";

    // Opens the store file, creating it (with its schema) when it does not exist. Any file that is no store of
    // this schema (an empty file too), cannot be read or cannot be written is an error and is left untouched.
    static std::expected<std::unique_ptr<StoreContext>, StoreError> open(const QString &path);
    static std::expected<std::unique_ptr<StoreContext>, StoreError> openInMemory();
    // Saves what is still pending (a failure is only logged) and closes the database.
    ~StoreContext() override;

    bool isInMemory() const { return m_path.isEmpty(); }
    QString path() const { return m_path; }
    // Whether the file holds a current search index, which a TranscriptIdReader of the file may then use.
    // A store opened without one builds it in the background and tells searchIndexReady() when it is.
    bool hasSearchIndex() const { return m_searchIndexed; }
    bool isBuildingSearchIndex() const { return m_searchIndexBuild != nullptr; }

    // Whether the file turned out to be damaged (see damageFound()).
    bool isDamaged() const { return m_damaged; }
    // Where the damaged file was copied to; empty when it was not.
    QString damageCopyPath() const { return m_damageCopy; }
    // What SQLite said of the damage, for the log and a detail the user may read.
    QString damageDescription() const { return m_damageDescription; }
    // A name beside a store file that says when and why it was put aside ("QELO.store.damaged-20261218-093000"),
    // free of any file.
    static QString asidePath(const QString &path, const QString &why);
    // Moves a store file that the program cannot read or mend to `aside`, with its log: nothing is deleted. The
    // file must not be open.
    static std::expected<void, StoreError> moveAside(const QString &path, const QString &aside);
    // Asks for a new store in place of the one at `path` at its next opening by replaceIfAsked() (or withdraws
    // the request).
    static std::expected<void, StoreError> askForFreshStore(const QString &path, bool ask = true);
    // Moves the store at `path` aside when a new one was asked for; answers where it is now (empty when nothing
    // was asked or moved).
    static QString replaceIfAsked(const QString &path);
    // Tells the store of a read of its file that failed elsewhere (through a TranscriptIdReader); the store
    // looks for damage as it does after a failure of its own.
    void noteFailedRead(const StoreError &error);

    // Takes ownership of a new record; it is written at the next save.
    void insert(Record *record);
    // Marks a record of this context for deletion at the next save; the object is destroyed after that save
    // (at once when it was never saved). `files` belong to the record alone (its media): they are deleted once
    // its deletion is written, by that save, a later one, or, when the store closed with the deletion unsaved,
    // as it next opens; at once when the record was never saved.
    void remove(Record *record, const QStringList &files = {});
    bool hasChanges() const;
    // Writes the pending changes in one transaction. A save that fails keeps them pending, tells saveFailed(),
    // and is tried again a little later on its own; changes still unsaved when the store closes are kept in a
    // file and written when it next opens.
    std::expected<void, StoreError> save();
    // How many changes kept when the store last closed unsaved were written as it opened.
    qsizetype restoredChangeCount() const { return m_restoredChanges; }
    // Writes a new record on a worker with a connection of its own, for a record too large to write while the
    // window waits (a subtitle project of hundreds of thousands of cues takes seconds with its search index
    // entry). The record takes its key at once and joins the context when it is written; `written` is then told
    // the outcome on the context's thread (a record that could not be written is destroyed first). Meanwhile no
    // query lists it, saves keep their changes pending and make them as soon as it is written (a failure then is
    // told by saveFailed()), and queries answer from what is saved. The write is one transaction: a program
    // killed meanwhile leaves nothing of the record in the file. A store closed meanwhile stops the write, which
    // then leaves nothing either, and tells nobody. Writes asked for while one runs follow it in turn.
    using Written = std::function<void(const std::expected<void, StoreError> &)>;
    void insertInBackground(Record *record, Written written);
    bool isInsertingInBackground() const { return m_largeInsert != nullptr; }
    // Writes the pending changes of existing records as save() does, but on a worker with a connection of its
    // own, for a caller that saves large records often and must not wait for them (the subtitle editor while the
    // user types). Every save and query waits for the write first, so none writes or reads older values; changed()
    // follows the write. A write that fails leaves its records pending for the next save. New and deleted records
    // are saved at once, as by save().
    void saveInBackground();

    // Lists of records. A record damaged in the file is left out of a list rather than failing it, and the
    // damage is told (damageFound()).
    std::expected<QList<Transcript *>, StoreError> transcripts(const TranscriptQuery &query = {});
    std::expected<qsizetype, StoreError> transcriptCount(const std::optional<QString> &kindRaw = {});
    // The identities of the transcripts a query lists, in its order, without loading the records; with
    // `containing` not empty, only those whose text, title or translation contains it, ignoring case.
    std::expected<QList<RecordId>, StoreError> transcriptIds(const TranscriptQuery &query,
                                                             const QString &containing = {});
    // The recording files that stored transcripts own (their audio file names), read without loading them.
    std::expected<QSet<QString>, StoreError> audioFileNames();
    // The other records in the order they were first saved; records inserted and not yet saved (a save that
    // failed, on a full disk say) follow them, so that what the user added stays listed until it is written.
    std::expected<QList<VocabularyTerm *>, StoreError> vocabularyTerms();
    std::expected<QList<ReplacementRule *>, StoreError> replacementRules();
    std::expected<QList<SummaryTemplate *>, StoreError> summaryTemplates();
    std::expected<qsizetype, StoreError> builtInTemplateCount();

    // The live object of a stored or inserted record; null when there is none (also after deletion).
    Record *record(const RecordId &id);
    Transcript *transcript(const RecordId &id);
    // The live objects of these transcripts, those not yet live read together (a page of a list in one read);
    // in the order given, leaving out identities of no transcript.
    std::expected<QList<Transcript *>, StoreError> transcripts(const QList<RecordId> &ids);
    // The first transcript (in saving order) whose id field is `id`.
    Transcript *transcriptWithId(const QUuid &id);

signals:
    void changed(const QList<qelo::store::Entity> &entities);
    // A read or write failed because the file is damaged (SQLite said so, or its quick check found it after
    // another failure; a check that could not run finds nothing). Before anything more is written the file was
    // copied, as it was, to `copyPath` (empty when the copy failed), unless it had been copied at an earlier
    // start: `copyPath` names that copy then. Sent once.
    void damageFound(const QString &copyPath);
    void searchIndexReady();
    // A save failed (as saves made on their own do, which no caller waits for); its changes stay pending and are
    // tried again. Told once until a save succeeds.
    void saveFailed(const qelo::store::StoreError &error);

private:
    friend class Record;

    explicit StoreContext(QString path);
    struct RowBlock
    {
        qint64 next = 1;
        qint64 last = 0;
    };

    std::expected<void, StoreError> openDatabase();
    std::expected<void, StoreError> createStoreFile();
    qint64 nextRow(Entity entity);
    std::expected<RowBlock, StoreError> reserveRows(Entity entity);
    std::expected<void, StoreError> checkSchema(const QStringList &tableNames);
    std::expected<void, StoreError> createSchema();
    class SearchIndexBuild;
    class BackgroundWrite;
    class LargeInsert;
    struct Statement
    {
        QString sql;
        QVariantList values;
        QStringList filesAfter; // deleted once the statement is written
    };
    QList<Statement> pendingStatements() const;
    static std::expected<void, StoreError> writeStatements(const QSqlDatabase &database,
                                                           const QList<Statement> &statements);
    QList<Entity> pendingEntities() const;
    // Waits for the background write under way, if any, and takes its outcome.
    void finishBackgroundWrite();
    Statement insertStatement(const Record *record) const;
    void startLargeInsert(Record *record, Written written);
    void finishLargeInsert();
    bool hasCurrentSearchIndex();
    void startSearchIndexBuild();
    void finishSearchIndexBuild(const std::expected<bool, StoreError> &built);
    std::expected<void, StoreError> writePending();
    void noteChanged(Record *record);
    void forget(Record *record);
    static void removeFiles(const QStringList &files);
    void scheduleSave();
    void noteSaveFailure(const StoreError &error);
    void keepUnsaved();
    void writeKeptChanges();
    void savePendingBeforeQuery();
    bool isPendingDeletion(const RecordId &id) const;
    template <typename R>
    std::expected<QList<R *>, StoreError> withUnsavedInserts(std::expected<QList<R *>, StoreError> stored) const;
    template <typename T>
    std::expected<T, StoreError> noteFailure(std::expected<T, StoreError> result)
    {
        if (!result)
            noteFailedRead(result.error());
        return result;
    }
    QString copyAside() const;

    template <typename R>
    std::expected<QList<R *>, StoreError> fetch(const QString &filter, const QVariantList &bindings,
                                                const QString &order, qsizetype limit = -1, qsizetype offset = 0);
    template <typename R>
    std::expected<QList<R *>, StoreError> fetchList(const QString &filter, const QVariantList &bindings,
                                                    const QString &order, qsizetype limit = -1,
                                                    qsizetype offset = 0);
    std::expected<qsizetype, StoreError> count(Entity entity, const QString &filter, const QVariantList &bindings);
    Record *liveOrLoaded(Entity entity, qint64 row);

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_database;
    QHash<RecordId, Record *> m_live;
    QHash<Entity, RowBlock> m_rowBlocks;
    QList<Record *> m_inserted;
    QList<Record *> m_updated;
    QList<Record *> m_deleted;
    QHash<const Record *, QStringList> m_filesOfDeleted; // of records in m_deleted
    QTimer m_autosave;
    QTimer m_retry;                  // saves again a while after a failed save
    bool m_saveFailureTold = false;  // since the last save that succeeded
    qsizetype m_restoredChanges = 0;
    bool m_searchIndexed = false; // the file holds a current search index, kept in step by its triggers
    // Shared with the workers that write beside this context's connection.
    std::shared_ptr<internal::WriteTurns> m_writeTurns;
    std::unique_ptr<SearchIndexBuild> m_searchIndexBuild;
    std::unique_ptr<BackgroundWrite> m_backgroundWrite;
    std::unique_ptr<LargeInsert> m_largeInsert;
    QList<std::pair<Record *, Written>> m_waitingLargeInserts; // owned; written after the one under way
    bool m_damaged = false;
    QString m_damageCopy;
    QString m_damageDescription;
    bool m_checkedAfterFailure = false; // the quick check ran after a failure that named no damage
};

// How a search through a TranscriptIdReader goes in steps.
struct SearchSteps
{
    // The list's first transcripts, told as soon as this many are known (none when 0); a word found in most
    // transcripts has its first page long before the whole list is sorted out.
    qsizetype firstPageSize = 0;
    std::function<void(const QList<RecordId> &)> firstPage;
    // Asked between steps; true ends the search, which then answers an error.
    std::function<bool()> cancelled;
};

// A read-only connection of its own to a store file, for reading the identities a query lists on another thread
// while the store's own context goes on writing (write-ahead logging lets readers and the writer work at once).
// It sees what has been saved, never pending changes. Made, used and destroyed on one thread, any thread.
class TranscriptIdReader
{
public:
    // `searchIndexed`: whether the file holds a current search index (StoreContext::hasSearchIndex()).
    TranscriptIdReader(const QString &path, bool searchIndexed);
    ~TranscriptIdReader();
    TranscriptIdReader(const TranscriptIdReader &) = delete;
    TranscriptIdReader &operator=(const TranscriptIdReader &) = delete;

    // As StoreContext::transcriptIds() answers for what is saved.
    std::expected<QList<RecordId>, StoreError> transcriptIds(const TranscriptQuery &query,
                                                             const QString &containing = {});
    // The same in short steps, each of them a short read: `steps` may be told the first page before the whole
    // list is known, and may end the search between steps.
    std::expected<QList<RecordId>, StoreError> transcriptIds(const TranscriptQuery &query, const QString &containing,
                                                             const SearchSteps &steps);

private:
    QString m_connectionName;
    QSqlDatabase m_database;
    bool m_searchIndexed = false;
    std::optional<StoreError> m_openError;
};

} // namespace qelo::store
