// The search index of the store: searches through it find what a scan of every transcript finds, stores of an
// older version gain it when opened, and every change to the transcripts (through the store or by another
// program) reaches it.
#include "store/SearchIndex.h"
#include "store/StoreContext.h"
#include "store/StoreSql.h"
#include "store/Transcript.h"

#include "RawConnection.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace qelo::store;
using namespace Qt::StringLiterals;

namespace {

struct Entry
{
    QString title;
    QString text;
    std::optional<QString> translation = std::nullopt;
    TranscriptKind kind = TranscriptKind::dictation;
};

const QList<Entry> library{
    {u""_s, u"今天的會議討論了下一季的計劃。"_s},
    {u"週會"_s, u"會議記錄：下星期要準備產品展示。"_s, u"Weekly meeting notes"_s, TranscriptKind::meeting},
    {u"Budget"_s, u"The budget review moves to Tuesday."_s, std::nullopt, TranscriptKind::memo},
    {u""_s, u"We agreed to ship the beta next Friday. 展示"_s},
    {u"École"_s, u"une ÉCOLE à Paris"_s, u"a school in Paris"_s, TranscriptKind::file},
    {u"Q3 計劃"_s, u"Q3 計劃 and the Q4 plan"_s, std::nullopt, TranscriptKind::meeting},
    {u""_s, u"cats OR dogs, NEAR(cats dogs) and title: notes"_s},
    {u""_s, u"say \"hi\" to \"\"everyone\"\" (draft) ^-x abc*def"_s},
    {u""_s, u"rate 5%_ of C:\\data"_s, std::nullopt, TranscriptKind::memo},
    {u""_s, u"smile 😀😀 a😀b"_s},
    {u"cats"_s, u"只有貓"_s, u"Bonjour"_s, TranscriptKind::meeting},
    {u"展"_s, u"ab"_s},
    {u"Qv"_s, u"jw at the start, kx in the middle and zy at the end"_s, u"vż"_s, TranscriptKind::memo},
    {u"ŋ"_s, u"λόγος ΣΟΦΙΑ: 300 K, Maſs, İstanbul, Straße"_s, u"σ"_s, TranscriptKind::meeting},
    {u""_s, u"ᲒᲐᲛᲐᲠᲯᲝᲑᲐ, ς"_s, std::nullopt, TranscriptKind::memo},
};

Transcript *transcriptOf(const Entry &entry, int index)
{
    auto *transcript = new Transcript(entry.kind, entry.title);
    transcript->setText(entry.text);
    transcript->setTranslatedText(entry.translation);
    transcript->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + index * 1000, QTimeZone::UTC));
    return transcript;
}

// What the search promises, worked out over every listed transcript: those whose text, title or translation
// contains the search text, ignoring case, in the list's order, then the query's page of them.
QList<RecordId> scanned(StoreContext &store, const QString &search, const TranscriptQuery &query = {})
{
    TranscriptQuery everything = query;
    everything.limit = -1;
    everything.offset = 0;
    QList<RecordId> ids;
    for (Transcript *transcript : *store.transcripts(everything)) {
        if (transcript->text().contains(search, Qt::CaseInsensitive)
            || transcript->title().contains(search, Qt::CaseInsensitive)
            || transcript->translatedText().value_or(QString()).contains(search, Qt::CaseInsensitive))
            ids << transcript->persistentId();
    }
    ids = ids.mid(query.offset);
    return query.limit < 0 ? ids : ids.first(std::min(query.limit, ids.size()));
}

QStringList textsOf(StoreContext &store, const QList<RecordId> &ids)
{
    QStringList texts;
    for (const RecordId &id : ids)
        texts << store.transcript(id)->text();
    return texts;
}

// The records and the schema of a store file as another program reads them.
QStringList contentsOf(const QString &path)
{
    const RawConnection raw(path);
    return raw.rows(u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s)
           + raw.rows(u"SELECT * FROM \"Transcript\" ORDER BY pk"_s)
           + raw.rows(u"SELECT * FROM \"Metadata\" ORDER BY key"_s);
}

// Takes the search index out of a store file, leaving it as a version without the index wrote it.
const QStringList withoutIndex{
    u"DROP TRIGGER \"TranscriptSearchInsert\""_s, u"DROP TRIGGER \"TranscriptSearchDelete\""_s,
    u"DROP TRIGGER \"TranscriptSearchUpdate\""_s, u"DROP TABLE \"TranscriptSearch\""_s,
    u"DELETE FROM \"Metadata\" WHERE key = 'searchIndex'"_s};

} // namespace

class tst_SearchIndex : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;

    QString storePath() const { return m_folder->filePath(u"QELO.store"_s); }

    std::unique_ptr<StoreContext> openStore() const
    {
        auto opened = StoreContext::open(storePath());
        if (!opened)
            qWarning("%s", qPrintable(opened.error().description));
        return opened ? std::move(*opened) : nullptr;
    }

    // A store file holding the library, closed again.
    void writeLibrary() const
    {
        auto store = openStore();
        QVERIFY(store);
        for (int i = 0; i < library.size(); ++i)
            store->insert(transcriptOf(library.at(i), i));
        QVERIFY(store->save());
    }

    static void compareFound(StoreContext &store, const QString &search, const TranscriptQuery &query,
                             const std::expected<QList<RecordId>, StoreError> &found)
    {
        QVERIFY2(found, qPrintable(found.error().description));
        QVERIFY2(*found == scanned(store, search, query),
                 qPrintable(u"“%1”: %2 instead of %3"_s.arg(search, textsOf(store, *found).join(u" | "),
                                                            textsOf(store, scanned(store, search, query)).join(u" | "))));
    }

    // Through the store, and for a store file also in steps on a reader of its own as History searches, taking
    // each text for a rare one (as the index answers those).
    static void compareSearches(StoreContext &store, const QStringList &searches)
    {
        for (const QString &search : searches) {
            for (const TranscriptQuery &query : {TranscriptQuery{}, TranscriptQuery{.kind = TranscriptKind::meeting},
                                                 TranscriptQuery{.newestFirst = false, .limit = 2, .offset = 1}}) {
                compareFound(store, search, query, store.transcriptIds(query, search));
                if (!store.isInMemory() && query.limit < 0) {
                    TranscriptIdReader reader(store.path(), store.hasSearchIndex());
                    compareFound(store, search, query, reader.transcriptIds(query, search, SearchSteps{}));
                }
            }
        }
    }

private slots:
    void init() { m_folder = std::make_unique<QTemporaryDir>(); }

    void searchFindsWhatAScanFinds_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("expected"); // how many transcripts the scan finds, so that no row tests nothing

        QTest::newRow("Chinese, four characters") << u"會議記錄"_s << 1;
        QTest::newRow("Chinese, three characters") << u"下一季"_s << 1;
        QTest::newRow("Chinese, two characters") << u"展示"_s << 2;
        QTest::newRow("Chinese, one character") << u"展"_s << 3;
        QTest::newRow("Chinese and Latin") << u"Q3 計劃"_s << 1;
        QTest::newRow("English word") << u"budget"_s << 1;
        QTest::newRow("English, other case, across words") << u"BUDGET REVIEW"_s << 1;
        QTest::newRow("English, two letters") << u"ud"_s << 1;
        QTest::newRow("English, one letter") << u"Y"_s << 5;
        QTest::newRow("accented letters, other case") << u"école"_s << 1;
        QTest::newRow("accented letters, two") << u"éC"_s << 1;
        QTest::newRow("accents are not ignored") << u"ecole"_s << 0;
        QTest::newRow("only in a title") << u"週會"_s << 1;
        QTest::newRow("only in a translation") << u"bonjour"_s << 1;
        QTest::newRow("in titles and texts") << u"cats"_s << 2;
        QTest::newRow("nothing found") << u"zzz"_s << 0;
        QTest::newRow("a whole text") << u"只有貓"_s << 1;
        QTest::newRow("longer than any text") << QString(u"會議"_s.repeated(40)) << 0;
        QTest::newRow("quoted words") << u"say \"hi\""_s << 1;
        QTest::newRow("a lone quote") << u"\""_s << 1;
        QTest::newRow("doubled quotes") << u"\"\"everyone\"\""_s << 1;
        QTest::newRow("OR is a word") << u"cats OR dogs"_s << 1;
        QTest::newRow("NEAR is a word") << u"NEAR(cats"_s << 1;
        QTest::newRow("a column name with a colon") << u"title: notes"_s << 1;
        QTest::newRow("an asterisk") << u"abc*"_s << 1;
        QTest::newRow("an asterisk between letters") << u"c*d"_s << 1;
        QTest::newRow("caret and minus") << u"^-x"_s << 1;
        QTest::newRow("parentheses") << u"(draft)"_s << 1;
        QTest::newRow("LIKE wildcards") << u"5%_"_s << 1;
        QTest::newRow("a backslash") << u"C:\\"_s << 1;
        QTest::newRow("SQL quoting") << u"'; DROP TABLE \"Transcript\"; --"_s << 0;
        QTest::newRow("two emoji, two characters") << u"😀😀"_s << 1;
        QTest::newRow("emoji among letters") << u"a😀b"_s << 1;
        QTest::newRow("one emoji") << u"😀"_s << 1;
        QTest::newRow("two characters starting a text") << u"JW"_s << 1;
        QTest::newRow("two characters ending a text") << u"zY"_s << 1;
        QTest::newRow("a whole title of two characters") << u"qV"_s << 1;
        QTest::newRow("a whole text of two characters") << u"AB"_s << 2;
        QTest::newRow("a whole translation of two characters") << u"VŻ"_s << 1;
        QTest::newRow("a letter ending a translation") << u"Ż"_s << 1;
        QTest::newRow("a whole title of one character") << u"Ŋ"_s << 1;
        QTest::newRow("two characters across words") << u"t "_s << 3;
        QTest::newRow("a space") << u" "_s << 12;
        QTest::newRow("two digits") << u"00"_s << 1;
        QTest::newRow("final sigma found by sigma") << u"σ"_s << 2;
        QTest::newRow("sigma found by final sigma") << u"ΟΣ"_s << 1;
        QTest::newRow("k found by the Kelvin sign") << u"\u212A"_s << 3;
        QTest::newRow("s found by long s") << u"ſS"_s << 1;
        QTest::newRow("dotted capital I") << u"İs"_s << 1;
        QTest::newRow("sharp s") << u"ẞe"_s << 1;
        // Capitals the index does not fold to the small letters that a comparison ignoring case takes them for.
        QTest::newRow("Georgian capitals found by small letters") << u"გა"_s << 1;
        // The index holds a mark after each field: a search for it finds only what holds it.
        QTest::newRow("the index's end mark after a letter") << u"b\x01"_s << 0;
        QTest::newRow("the index's end mark after a word") << u"ab\x01"_s << 0;
    }

    // In a store file as in memory, with and without a kind, in either order and by pages.
    void searchFindsWhatAScanFinds()
    {
        QFETCH(QString, search);
        QFETCH(int, expected);

        writeLibrary();
        auto file = openStore();
        QVERIFY(file);
        QCOMPARE(scanned(*file, search).size(), expected);
        compareSearches(*file, {search});
        // A reader of its own, as a search on another thread uses, answers as the store does.
        TranscriptIdReader reader(storePath(), file->hasSearchIndex());
        for (const TranscriptQuery &query : {TranscriptQuery{}, TranscriptQuery{.kind = TranscriptKind::meeting},
                                             TranscriptQuery{.newestFirst = false, .limit = 2, .offset = 1}})
            QCOMPARE(*reader.transcriptIds(query, search), *file->transcriptIds(query, search));
        // In steps, with the index and without it: the same list, and a first page that is its start.
        TranscriptIdReader scanning(storePath(), false);
        for (TranscriptIdReader *steppedReader : {&reader, &scanning}) {
            for (const TranscriptQuery &query : {TranscriptQuery{}, TranscriptQuery{.kind = TranscriptKind::memo},
                                                 TranscriptQuery{.newestFirst = false}}) {
                for (qsizetype pageSize : {0, 1, 2}) {
                    std::optional<QList<RecordId>> firstPage;
                    const SearchSteps steps{.firstPageSize = pageSize,
                                            .firstPage = [&](const QList<RecordId> &page) { firstPage = page; },
                                            .cancelled = {}};
                    const auto whole = steppedReader->transcriptIds(query, search, steps);
                    QVERIFY(whole);
                    QCOMPARE(*whole, *file->transcriptIds(query, search));
                    // A full page, or on a busy machine the part of it found in the moment the search gives it.
                    if (firstPage) {
                        QVERIFY(firstPage->size() <= pageSize);
                        QCOMPARE(*firstPage, whole->first(firstPage->size()));
                    }
                }
            }
        }

        auto memory = std::move(*StoreContext::openInMemory());
        for (int i = 0; i < library.size(); ++i)
            memory->insert(transcriptOf(library.at(i), i));
        compareSearches(*memory, {search});
    }

    // A reader sees what the store has saved, also saves made after it opened, never what is pending; a file that
    // cannot be opened is an error at each read.
    void aReaderSeesWhatIsSaved()
    {
        writeLibrary();
        auto store = openStore();
        QVERIFY(store);
        TranscriptIdReader reader(storePath(), store->hasSearchIndex());
        QCOMPARE(reader.transcriptIds({}, u"展示"_s)->size(), 2);

        auto *added = transcriptOf({u""_s, u"新的展示"_s}, 100);
        store->insert(added);
        QCOMPARE(reader.transcriptIds({}, u"展示"_s)->size(), 2);
        QVERIFY(store->save());
        QCOMPARE(reader.transcriptIds({}, u"展示"_s)->first(), added->persistentId());
        QCOMPARE(reader.transcriptIds({}, u"新的展示"_s), QList<RecordId>{added->persistentId()});

        TranscriptIdReader missing(m_folder->filePath(u"missing.store"_s), true);
        QVERIFY(!missing.transcriptIds({}, u"展示"_s));
        QVERIFY(!QFileInfo::exists(m_folder->filePath(u"missing.store"_s)));
    }

    // A search in steps ends at the next step once it is cancelled.
    void aSteppedSearchCanBeCancelled()
    {
        writeLibrary();
        TranscriptIdReader reader(storePath(), true);
        int asked = 0;
        const SearchSteps steps{.firstPageSize = 1, .firstPage = {}, .cancelled = [&] { return ++asked > 1; }};
        QVERIFY(!reader.transcriptIds({}, u"budget"_s, steps));
        QVERIFY(asked > 1);
    }

    // Proves which searches the index answers: with the index emptied behind the store's back, searches of three
    // characters or more find nothing; so do shorter ones taken for rare in steps (the index names the transcripts
    // to test), while a search in one read still tests every transcript for them.
    void searchesReadTheIndex()
    {
        writeLibrary();
        auto store = openStore();
        QVERIFY(store);
        const RawConnection raw(storePath());
        QVERIFY(raw.exec(u"INSERT INTO \"TranscriptSearch\" (\"TranscriptSearch\") VALUES ('delete-all')"_s));
        TranscriptIdReader reader(storePath(), true);
        for (const QString &search : {u"budget"_s, u"下一季"_s, u"a😀b"_s})
            QVERIFY(store->transcriptIds({}, search)->isEmpty());
        for (const QString &search : {u"ud"_s, u"展示"_s, u"éC"_s, u"😀😀"_s, u"展"_s, u"Y"_s}) {
            QVERIFY(reader.transcriptIds({}, search, SearchSteps{})->isEmpty());
            QCOMPARE(*store->transcriptIds({}, search), scanned(*store, search));
        }
    }

    void aStoreWithoutACurrentIndexGainsItWhenOpened_data()
    {
        QTest::addColumn<QStringList>("setup");

        QTest::newRow("written by a version without the index") << withoutIndex;
        QTest::newRow("an index of another make-up")
            << QStringList{u"UPDATE \"Metadata\" SET value = 'trigram 0' WHERE key = 'searchIndex'"_s,
                           u"DELETE FROM \"TranscriptSearch\""_s};
        // As the index was made before it held end marks after each field.
        QTest::newRow("an index of the earlier make-up")
            << QStringList{u"DROP TRIGGER \"TranscriptSearchInsert\""_s,
                           u"DROP TRIGGER \"TranscriptSearchDelete\""_s,
                           u"DROP TRIGGER \"TranscriptSearchUpdate\""_s,
                           u"DROP TABLE \"TranscriptSearch\""_s,
                           uR"(CREATE VIRTUAL TABLE "TranscriptSearch" USING fts5("title", "text", "translatedText",
                                   content='', contentless_delete=1, tokenize='trigram case_sensitive 0'))"_s,
                           uR"(INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                                   SELECT "pk", "title", "text", "translatedText" FROM "Transcript")"_s,
                           uR"(CREATE TRIGGER "TranscriptSearchInsert" AFTER INSERT ON "Transcript" BEGIN
                                   INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                                       VALUES (new."pk", new."title", new."text", new."translatedText");
                               END)"_s,
                           uR"(CREATE TRIGGER "TranscriptSearchDelete" AFTER DELETE ON "Transcript" BEGIN
                                   DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk";
                               END)"_s,
                           uR"(CREATE TRIGGER "TranscriptSearchUpdate" AFTER UPDATE OF "pk", "title", "text",
                                   "translatedText" ON "Transcript"
                                   WHEN old."pk" IS NOT new."pk" OR old."title" IS NOT new."title"
                                       OR old."text" IS NOT new."text" OR old."translatedText" IS NOT new."translatedText"
                               BEGIN
                                   DELETE FROM "TranscriptSearch" WHERE "rowid" = old."pk";
                                   INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                                       VALUES (new."pk", new."title", new."text", new."translatedText");
                               END)"_s,
                           u"UPDATE \"Metadata\" SET value = 'trigram 1' WHERE key = 'searchIndex'"_s};
        QTest::newRow("a trigger missing")
            << QStringList{u"DROP TRIGGER \"TranscriptSearchInsert\""_s,
                           u"INSERT INTO \"Transcript\" (\"id\", \"createdAt\", \"text\") VALUES "
                           u"('8c5b0e51-7d4f-4a57-9a43-4f4f8a1e2b3c', 1800000000000, 'an unindexed budget')"_s};
    }

    void aStoreWithoutACurrentIndexGainsItWhenOpened()
    {
        QFETCH(QStringList, setup);

        writeLibrary();
        {
            const RawConnection raw(storePath());
            for (const QString &statement : setup)
                QVERIFY2(raw.exec(statement), qPrintable(statement));
        }
        const RawConnection before(storePath());
        const QStringList records = before.rows(u"SELECT * FROM \"Transcript\" ORDER BY pk"_s)
                                    + before.rows(u"SELECT * FROM \"VocabularyTerm\" ORDER BY pk"_s);

        auto store = openStore();
        QVERIFY(store);
        // The index is built in the background; searches meanwhile read every transcript.
        const QStringList shortSearches{u"ab"_s, u"展"_s, u"zY"_s, u"Ż"_s, u"ŋ"_s, u"σ"_s, u"ud"_s};
        QVERIFY(store->isBuildingSearchIndex());
        compareSearches(*store, QStringList{u"budget"_s, u"展示"_s} + shortSearches);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isBuildingSearchIndex(), 30000);
        QVERIFY(store->hasSearchIndex());
        const RawConnection after(storePath());
        QCOMPARE(after.rows(u"SELECT * FROM \"Transcript\" ORDER BY pk"_s)
                     + after.rows(u"SELECT * FROM \"VocabularyTerm\" ORDER BY pk"_s),
                 records);
        QCOMPARE(after.value(u"SELECT value FROM \"Metadata\" WHERE key = 'searchIndex'"_s).toString(), u"trigram 2"_s);
        QCOMPARE(after.value(u"SELECT count(*) FROM sqlite_master WHERE name LIKE 'TranscriptSearch%' "
                             u"AND type = 'trigger'"_s)
                     .toInt(),
                 3);
        // Every transcript is in the index, found through it alone.
        QCOMPARE(after.value(u"SELECT count(*) FROM \"TranscriptSearch\" WHERE \"TranscriptSearch\" MATCH '\"get\"'"_s)
                     .toInt(),
                 scanned(*store, u"get"_s).size());
        compareSearches(*store, QStringList{u"budget"_s, u"會議記錄"_s, u"école"_s, u"展示"_s} + shortSearches);

        // Opening it again leaves the index as it is.
        const QStringList built = contentsOf(storePath());
        store.reset();
        QVERIFY(openStore());
        QCOMPARE(contentsOf(storePath()), built);
    }

    // The index is built in one transaction: when it cannot be built, the file stays as it was, the store still
    // opens, and searches read every transcript.
    void anIndexThatCannotBeBuiltLeavesTheStoreAsItWas()
    {
        writeLibrary();
        {
            const RawConnection raw(storePath());
            for (const QString &statement : withoutIndex)
                QVERIFY(raw.exec(statement));
            // A view in the index's place: the triggers are dropped before the build stops at it.
            QVERIFY(raw.exec(u"CREATE TRIGGER \"TranscriptSearchInsert\" AFTER INSERT ON \"Transcript\" "
                             u"BEGIN SELECT 1; END"_s));
            QVERIFY(raw.exec(u"CREATE VIEW \"TranscriptSearch\" AS SELECT 1"_s));
        }
        const QStringList before = contentsOf(storePath());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Could not build the search index"_s));
        auto store = openStore();
        QVERIFY(store);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isBuildingSearchIndex(), 30000);
        QVERIFY(!store->hasSearchIndex());
        QCOMPARE(contentsOf(storePath()), before);
        compareSearches(*store, {u"budget"_s, u"會議記錄"_s, u"école"_s, u"cats OR dogs"_s});
    }

    // Edits saved while the index is being filled (of transcripts filled already, of those still to come, and
    // new ones) all reach it, and a build stopped by the program's end goes on at the next start. A search in
    // steps through a library larger than its reads answers as one read does.
    void editsWhileTheIndexIsBuiltReachIt()
    {
        {
            auto store = openStore();
            QVERIFY(store);
            for (int i = 0; i < 9000; ++i)
                store->insert(transcriptOf(library.at(i % library.size()), i));
            QVERIFY(store->save());
            const RawConnection raw(storePath());
            for (const QString &statement : withoutIndex)
                QVERIFY(raw.exec(statement));
        }
        {
            auto store = openStore();
            QVERIFY(store);
            QVERIFY(store->isBuildingSearchIndex());
        } // ended while building
        auto store = openStore();
        QVERIFY(store);
        const QList<Transcript *> all = *store->transcripts(TranscriptQuery{.newestFirst = false});
        for (int round = 0; store->isBuildingSearchIndex() && round < 500; ++round) {
            all.at(round)->setText(u"edited budget %1"_s.arg(round));
            all.at(8999 - round)->setTitle(u"新的標題 %1"_s.arg(round));
            store->insert(transcriptOf({u""_s, u"added while building %1"_s.arg(round)}, 5000 + round));
            if (round % 7 == 0)
                store->remove(all.at(1000 + round));
            QVERIFY(store->save());
            QTest::qWait(1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!store->isBuildingSearchIndex(), 60000);
        QVERIFY(store->hasSearchIndex());
        for (const QString &search : {u"budget"_s, u"edited"_s, u"新的標題"_s, u"while building"_s, u"會議記錄"_s}) {
            QCOMPARE(*store->transcriptIds({}, search), scanned(*store, search));
            const RawConnection raw(storePath());
            QCOMPARE(raw.value(u"SELECT count(*) FROM \"TranscriptSearch\" WHERE \"TranscriptSearch\" MATCH '\"%1\"'"_s.arg(search))
                         .toInt(),
                     scanned(*store, search).size());
        }
        TranscriptIdReader reader(storePath(), true);
        for (const QString &search :
             {u"budget"_s, u"新的標題"_s, u"ab"_s, u"展"_s, u"école"_s, u"zzz"_s, u"49"_s, u"題"_s, u"zq"_s}) {
            for (const TranscriptQuery &query : {TranscriptQuery{}, TranscriptQuery{.kind = TranscriptKind::meeting},
                                                 TranscriptQuery{.newestFirst = false}}) {
                for (qsizetype pageSize : {0, 100}) {
                    const SearchSteps steps{.firstPageSize = pageSize, .firstPage = {}, .cancelled = {}};
                    QCOMPARE(*reader.transcriptIds(query, search, steps), scanned(*store, search, query));
                }
            }
        }
    }

    // A save made while a slice of the build holds the write lock ends that slice after the transcript being
    // indexed, rather than waiting for the slice's end; what the slice indexed is kept, and the build goes on.
    void aWaitingSaveEndsTheBuildsSlice()
    {
        constexpr int transcripts = 300;
        constexpr qint64 heldAt = 10;
        {
            auto store = openStore();
            QVERIFY(store);
            for (int i = 0; i < transcripts; ++i)
                store->insert(transcriptOf(library.at(i % library.size()), i));
            QVERIFY(store->save());
            const RawConnection raw(storePath());
            for (const QString &statement : withoutIndex)
                QVERIFY(raw.exec(statement));
        }
        // The build is held inside its slice at one transcript until a save waits for it, then at the next
        // transcript it indexes, until the test has looked at what the slice wrote.
        QSemaphore held;
        QSemaphore lookedAfterSave;
        std::atomic<bool> saveCame = false;
        internal::searchIndexRowIndexed = [&](qint64 row, const internal::WriteTurns &turns) {
            if (row == heldAt) {
                held.release();
                const QDeadlineTimer patience(60000);
                while (!turns.someoneWaits() && !patience.hasExpired())
                    QThread::yieldCurrentThread();
                saveCame = turns.someoneWaits();
            } else if (row > heldAt) {
                // A slice that goes on past the save's arrival is not held: the save would wait for the test.
                while (!lookedAfterSave.tryAcquire(1, 10)) {
                    if (turns.someoneWaits())
                        return;
                }
                lookedAfterSave.release();
            }
        };
        const auto unhook = qScopeGuard([] { internal::searchIndexRowIndexed = nullptr; });

        auto store = openStore();
        // Before the store stops its build, on every way out of the test.
        const auto letGo = qScopeGuard([&] { lookedAfterSave.release(); });
        QVERIFY(store);
        QVERIFY(store->isBuildingSearchIndex());
        Transcript *edited = store->transcripts(TranscriptQuery{.newestFirst = false, .limit = 1})->first();
        QVERIFY(held.tryAcquire(1, 60000));
        edited->setTitle(u"saved while indexing"_s);
        QVERIFY(store->save());
        QVERIFY(saveCame);
        const RawConnection raw(storePath());
        QCOMPARE(raw.value(u"SELECT value FROM \"Metadata\" WHERE key = 'searchIndexFilled'"_s).toLongLong(), heldAt);
        lookedAfterSave.release();

        QTRY_VERIFY_WITH_TIMEOUT(!store->isBuildingSearchIndex(), 60000);
        QVERIFY(store->hasSearchIndex());
        for (const QString &search : {u"saved while indexing"_s, u"budget"_s, u"會議記錄"_s})
            QCOMPARE(*store->transcriptIds({}, search), scanned(*store, search));
    }

    // Saves of this program and writes of another one (an older version, knowing nothing of the index) alike.
    void changesReachTheIndex()
    {
        auto store = openStore();
        QVERIFY(store);
        auto *memo = transcriptOf({u"Plans"_s, u"The budget review moves to Tuesday."_s}, 1);
        store->insert(memo);
        const QStringList searches{u"budget"_s, u"Plans"_s, u"季度預算"_s, u"Bonjour"_s, u"Tuesday"_s,
                                   u"tS"_s, u"ET"_s, u"y."_s, u"算"_s};
        const auto found = [&](const QString &search) { return textsOf(*store, *store->transcriptIds({}, search)); };
        QCOMPARE(found(u"budget"_s).size(), 1);

        memo->setText(u"季度預算 moved"_s);
        QVERIFY(store->save());
        QVERIFY(found(u"budget"_s).isEmpty());
        QCOMPARE(found(u"季度預算"_s).size(), 1);
        memo->setTitle(u"Budgets"_s);
        memo->setTranslatedText(u"Bonjour budget"_s);
        QVERIFY(store->save());
        compareSearches(*store, searches);
        memo->setTranslatedText(std::nullopt);
        memo->setDuration(12); // a change outside the searched fields
        QVERIFY(store->save());
        QCOMPARE(found(u"Budgets"_s).size(), 1);
        QVERIFY(found(u"Bonjour"_s).isEmpty());
        store->remove(memo);
        QVERIFY(store->save());
        QVERIFY(found(u"季度預算"_s).isEmpty());
        QVERIFY(found(u"Budgets"_s).isEmpty());

        store->insert(transcriptOf({u""_s, u"first budget"_s}, 2));
        store->insert(transcriptOf({u""_s, u"second budget"_s}, 3));
        QVERIFY(store->save());
        store.reset();
        {
            const RawConnection other(storePath());
            QVERIFY(other.exec(u"INSERT INTO \"Transcript\" (\"id\", \"createdAt\", \"title\", \"text\") VALUES "
                               u"('1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed', 1800000000000, 'Plans', 'third budget')"_s));
            QVERIFY(other.exec(u"UPDATE \"Transcript\" SET \"text\" = 'on Tuesday' WHERE \"text\" = 'first budget'"_s));
            QVERIFY(other.exec(u"DELETE FROM \"Transcript\" WHERE \"text\" = 'second budget'"_s));
        }
        store = openStore();
        QVERIFY(store);
        QCOMPARE(found(u"budget"_s), QStringList{u"third budget"_s});
        compareSearches(*store, searches);
    }
};

QTEST_GUILESS_MAIN(tst_SearchIndex)
#include "tst_SearchIndex.moc"
