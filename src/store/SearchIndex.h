#pragma once

// The search index: a trigram full-text index over the fields a search reads, so that looking for any piece of
// text (Chinese or Latin alike) reads the index rather than every transcript. Each field is indexed with two end
// marks after it, so that every character of a field, its last too, begins one of the index's trigrams: a text of
// one or two characters is found among the beginnings of the trigrams. The index keeps no copy of the text. The
// triggers that keep it in step with the transcripts live in the file, so that every program writing the store
// (an older version too) keeps the index current. The version names the index's make-up; a store whose index is
// missing or of another make-up has it built again when opened.

#include "store/StoreContext.h"

#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <functional>

namespace qelo::store::internal {

using namespace Qt::StringLiterals;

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
inline QString searchIndexInsert(const QString &row)
{
    return uR"(INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText"))"_s
           + uR"( SELECT %1."pk", %1."title" || char(1, 1), %1."text" || char(1, 1),)"
             uR"( %1."translatedText" || char(1, 1))"_s.arg(row);
}

// The triggers keeping the index in step; conditions on the new and the old row, when given, limit them to the
// transcripts they name.
inline QStringList searchIndexTriggers(const QString &insertedWhen = {}, const QString &deletedWhen = {})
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

bool hasCurrentSearchIndexIn(const QSqlDatabase &database);

// Told on the build's thread of each transcript it has indexed, inside the slice's transaction, before the slice
// looks whether to end, with the turns it looks at; for a test that holds a slice there.
extern std::function<void(qint64 row, const WriteTurns &turns)> searchIndexRowIndexed;

} // namespace qelo::store::internal

namespace qelo::store {

// Builds the search index of a store written without it (or with an index of another make-up) on a connection
// of its own, a slice of transcripts per write transaction, so that the program's own saves wait a moment at
// most. The index, with triggers that keep the part already filled in step, is made first; the fill's mark in
// the file lets a build that was stopped (the program quit or crashed) go on where it ended, and two programs
// filling at once share the work. The last slice puts the full triggers in place and names the index current.
// The transcripts themselves are only read. A store whose index cannot be built searches by a scan.
// The slices are short, a save of the program that waits for one ends it after the transcript being indexed, and
// between two of them a save of the program that waits goes first.
class StoreContext::SearchIndexBuild
{
public:
    SearchIndexBuild(QString path, StoreContext *context);
    ~SearchIndexBuild();

private:
    // True when the index is complete; false when the build was stopped before.
    std::expected<bool, StoreError> build(const QSqlDatabase &database);

    std::atomic<bool> m_stop = false;
    std::shared_ptr<internal::WriteTurns> m_turns;
    std::unique_ptr<QThread> m_thread;
};

} // namespace qelo::store
