#include "store/TranscriptSearch.h"
#include "store/SearchIndex.h"
#include "store/StoreSql.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <functional>

namespace qelo::store {

using namespace Qt::StringLiterals;
using namespace internal;

namespace internal {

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

} // namespace internal

namespace {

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
        m_openError = errorOf(m_database);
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

} // namespace qelo::store
