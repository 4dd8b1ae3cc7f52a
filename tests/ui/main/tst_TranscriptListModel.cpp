/*
 * Checks the transcript list model on real stores: the order and texts of its rows, how saves
 * reach it, searching, damaged records, and the geometry of a drawn row. A test fills a library
 * and saves it, and the model turns the store's changes into row signals. Searches of a file store
 * run on another thread and their results arrive through the event loop, so those tests wait
 * before they compare. The library is declared before the model in these tests, so that the model,
 * which holds a bare pointer to the store, is destroyed first.
 */
#include "ui/main/HistoryFilter.h"
#include "ui/main/TranscriptListModel.h"
#include "ui/main/TranscriptRowLayout.h"

#include "store/Transcript.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace qelo;
using namespace qelo::ui;
using namespace Qt::StringLiterals;
using store::StoreContext;
using store::Transcript;
using store::TranscriptKind;

namespace {

// A library in memory, or in a store file (searched on the list's own thread).
struct Library
{
    // The temporary directory is made in both cases, but only a stored library opens a file in it.
    explicit Library(bool stored = false)
        : store(std::move(stored ? *StoreContext::open(dir.filePath(u"store.sqlite"_s)) : *StoreContext::openInMemory()))
    {
    }

    // Must stay above the store. Members are built in this order, so the path exists when the
    // store opens, and destroyed in reverse, so the store is gone before its directory is deleted.
    QTemporaryDir dir;
    std::unique_ptr<StoreContext> store;

    // The time is in seconds since the epoch, and a larger one lists higher. The transcript is
    // handed to the store and is pending until save(); tests take it out through the store and do
    // not delete the pointer themselves.
    Transcript *add(const QString &title, TranscriptKind kind, qint64 at, const QString &text = {})
    {
        auto *t = new Transcript(kind, title);
        t->setText(text);
        t->setCreatedAt(QDateTime::fromMSecsSinceEpoch(at * 1000, QTimeZone::UTC));
        store->insert(t);
        return t;
    }

    // QVERIFY returns from this helper alone. A failed save marks the test as failed, but the
    // calling test goes on.
    void save() { QVERIFY(store->save()); }
};

// Reads through the model's role as a view would, so it checks the order and the row texts
// together.
QStringList titles(const TranscriptListModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.index(row).data(TranscriptListModel::DisplayTitleRole).toString();
    return list;
}

// Waits for the list to show the result of its last search.
bool searchShown(const TranscriptListModel &model)
{
    // Waiting runs the event loop, without which a result from the search thread could not be
    // delivered. It returns at once if no search is running, and false when the time runs out.
    return QTest::qWaitFor([&] { return !model.isSearching(); });
}

} // namespace

class tst_TranscriptListModel : public QObject
{
    Q_OBJECT

private slots:
    void listsTheQueryNewestFirst()
    {
        Library library;
        library.add(u"old memo"_s, TranscriptKind::memo, 100, u"first\nsecond\nthird"_s);
        library.add(u"file"_s, TranscriptKind::file, 200);
        library.add({}, TranscriptKind::memo, 300, u"untitled\nrest of it"_s);
        library.save();

        // The query limits the list to memos, so the file at 200 must not appear.
        TranscriptListModel model(library.store.get(), {.kindRaw = u"memo"_s});
        // The tester listens to the model's signals and checks indexes and row counts at each
        // change. Its complaints count as failures of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The transcript at 300 comes before the one at 100, and having no title it is named by
        // its first line.
        QCOMPARE(titles(model), (QStringList{"untitled", "old memo"}));
        QCOMPARE(model.index(0).data(TranscriptListModel::SnippetRole).toString(), u"rest of it"_s);
        QCOMPARE(model.index(1).data(TranscriptListModel::SnippetRole).toString(), u"first\nsecond\nthird"_s);
        QVERIFY(model.index(1).data(TranscriptListModel::TitledRole).toBool());
        // The kind is left out of the meta line until setShowKind asks for it, and rows already
        // read must then give the new text.
        QVERIFY(!model.index(0).data(TranscriptListModel::MetaLineRole).toString().startsWith(u"錄音"_s));
        model.setShowKind(true);
        QVERIFY(model.index(0).data(TranscriptListModel::MetaLineRole).toString().startsWith(u"錄音 · "_s));
    }

    // Saves elsewhere come in as rows inserted, removed and changed, never as a reset, so the selected row
    // stays selected and the view keeps its place.
    void followsTheStoreKeepingTheSelection()
    {
        Library library;
        library.add(u"a"_s, TranscriptKind::memo, 100);
        Transcript *b = library.add(u"b"_s, TranscriptKind::memo, 200);
        library.add(u"c"_s, TranscriptKind::memo, 300);
        library.save();

        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QItemSelectionModel selection(&model);
        // Row 1 is "b", between "c" at 300 and "a" at 100. The checks below follow it as rows come
        // and go around it.
        selection.setCurrentIndex(model.index(1), QItemSelectionModel::ClearAndSelect);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        library.add(u"newest"_s, TranscriptKind::file, 400);
        library.save();
        QCOMPARE(titles(model), (QStringList{"newest", "c", "b", "a"}));
        QCOMPARE(inserted.size(), 1);
        // The new row went in at the top, so the persistent index of "b" moved from 1 to 2.
        QCOMPARE(selection.currentIndex().row(), 2);

        // These are "c" and "a", on either side of "b". The first removal is not saved yet, so row
        // 3 still means "a" in the next line.
        library.store->remove(library.store->transcript(model.recordId(1)));
        library.store->remove(library.store->transcript(model.recordId(3)));
        library.save();
        QCOMPARE(titles(model), (QStringList{"newest", "b"}));
        // The two rows are not adjacent, so they go as two separate removals. One range over both
        // would take "b" with it.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(selection.currentIndex().row(), 1);
        QCOMPARE(model.recordId(selection.currentIndex().row()), b->persistentId());

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A title does not affect the order, so the row is changed in place and announced by
        // dataChanged.
        b->setTitle(u"renamed"_s);
        library.save();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(titles(model), (QStringList{"newest", "renamed"}));
        QCOMPARE(resets.size(), 0);
    }

    // A change of creation date reorders: the list starts afresh and says so.
    void reorderingReplacesTheList()
    {
        Library library;
        Transcript *a = library.add(u"a"_s, TranscriptKind::memo, 100);
        library.add(u"b"_s, TranscriptKind::memo, 200);
        library.save();
        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy replaced(&model, &TranscriptListModel::listReplaced);
        // 900,000 ms is 900 s, which lifts "a" from below "b" at 200 to above it.
        a->setCreatedAt(QDateTime::fromMSecsSinceEpoch(900'000, QTimeZone::UTC));
        library.save();
        QCOMPARE(titles(model), (QStringList{"a", "b"}));
        QCOMPARE(replaced.size(), 1);
    }

    // The store's search and the page's own test agree on every transcript.
    void searchAgreesWithTheFilter_data()
    {
        QTest::addColumn<HistoryFilter>("filter");
        QTest::addColumn<bool>("stored");
        // The plain cases are joined by ones where a database search easily differs from a test in
        // code: case beyond ASCII, a lone space, and "%", which is a wildcard in SQL LIKE but must
        // match here as a plain character.
        const QList<std::pair<const char *, HistoryFilter>> filters{
            {"none", HistoryFilter{}},
            {"ascii", HistoryFilter{std::nullopt, u"abc"_s}},
            {"accented", HistoryFilter{std::nullopt, u"ÉCOLE"_s}},
            {"space", HistoryFilter{std::nullopt, u" "_s}},
            {"percent", HistoryFilter{std::nullopt, u"%"_s}},
            {"dictations", HistoryFilter{TranscriptKind::dictation, {}}},
            {"meetings with chinese", HistoryFilter{TranscriptKind::meeting, u"會"_s}},
        };
        // Both kinds of store are tested because a store in memory and a store file are searched
        // in different ways.
        for (const bool stored : {false, true}) {
            for (const auto &[name, filter] : filters)
                QTest::addRow("%s%s", name, stored ? " (file)" : "") << filter << stored;
        }
    }

    void searchAgreesWithTheFilter()
    {
        QFETCH(HistoryFilter, filter);
        QFETCH(bool, stored);
        Library library(stored);
        library.add({}, TranscriptKind::dictation, 1, u"xxABCxx"_s);
        library.add(u"週會"_s, TranscriptKind::meeting, 2, u"École"_s);
        // "abc" is in the translation alone, so the search must look there too.
        library.add({}, TranscriptKind::meeting, 3, u"會議"_s)->setTranslatedText(u"abc"_s);
        library.add(u"100%"_s, TranscriptKind::memo, 4, u"one"_s);
        // An unknown kind counts as a dictation. Comparing the raw kind with "dictation" would
        // miss this one.
        library.add({}, TranscriptKind::dictation, 5, u"two words"_s)->setKindRaw(u"voicemail"_s);
        library.save();

        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Kind and search text are set in one call, so there is one new result to wait for.
        model.setFilter(filter.kind, filter.search);
        QVERIFY(searchShown(model));

        QList<store::RecordId> expected;
        for (Transcript *t : *library.store->transcripts()) {
            if (matchesFilter(*t, filter))
                expected << t->persistentId();
        }
        // Ids are compared as lists, so the order must agree as well as the choice of transcripts.
        QList<store::RecordId> listed;
        for (int row = 0; row < model.rowCount(); ++row)
            listed << model.recordId(row);
        QCOMPARE(listed, expected);
    }

    // The search follows saves: a new transcript and an edited one are found, a deleted one is not.
    void searchFollowsTheStore_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("memory") << false;
        QTest::newRow("file") << true;
    }

    void searchFollowsTheStore()
    {
        QFETCH(bool, stored);
        Library library(stored);
        // Does not match at first; the edit below brings it into the result.
        Transcript *edited = library.add(u"a"_s, TranscriptKind::memo, 100, u"nothing here"_s);
        Transcript *doomed = library.add(u"b"_s, TranscriptKind::memo, 200, u"Budget"_s);
        library.save();
        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilter(std::nullopt, u"budget"_s);
        QVERIFY(searchShown(model));
        QCOMPARE(titles(model), (QStringList{"b"}));
        // The rows carry what was searched, for the list to mark it in them.
        QCOMPARE(model.index(0).data(TranscriptListModel::SearchRole).toString(), u"budget"_s);

        // One save carries an edit that starts to match, a new match and the removal of the old
        // one. The result is "c" at 300, then "a" at 100.
        edited->setText(u"the BUDGET"_s);
        library.add(u"c"_s, TranscriptKind::file, 300, u"budgets"_s);
        library.store->remove(doomed);
        library.save();
        // Saves during a search are taken together, shortly after the last.
        QTRY_COMPARE(titles(model), (QStringList{"c", "a"}));
    }

    // Keystrokes quicker than the search: the rows shown stay until a result comes, and the only result shown is
    // the last keystroke's.
    void quickKeystrokesShowOnlyTheLastSearch_data()
    {
        QTest::addColumn<QStringList>("keystrokes");
        QTest::addColumn<std::optional<TranscriptKind>>("kind");
        QTest::addColumn<QStringList>("expected");
        // "both" contains "budge", which matches "budg", so three rows are found, newest first.
        QTest::newRow("latin word typed") << QStringList{"b", "bu", "bud", "budg"} << std::optional<TranscriptKind>()
                                          << QStringList{"both", "budget memo", "budget file"};
        QTest::newRow("chinese typed") << QStringList{"產", "產品", "產品展", "產品展示"}
                                       << std::optional<TranscriptKind>() << QStringList{"chinese"};
        // The words get shorter, so the last search finds more than the ones before it: 展 is also
        // in the text of "both".
        QTest::newRow("short chinese last") << QStringList{"產品展示", "產品展", "產品", "展"}
                                            << std::optional<TranscriptKind>() << QStringList{"chinese", "both"};
        // An empty search lists the whole library, and the results of the two searches before it
        // must not replace that list.
        QTest::newRow("typed then cleared") << QStringList{"b", "bu", ""} << std::optional<TranscriptKind>()
                                            << QStringList{"chinese", "both", "budget memo", "budget file", "other"};
        // The first and last words are equal, so an early result would hold the right rows, but it
        // may still be shown only once. "budge" in "both" does not match.
        QTest::newRow("back to a word typed before") << QStringList{"budget", "budgets", "budget"}
                                                     << std::optional<TranscriptKind>()
                                                     << QStringList{"budget memo", "budget file"};
        QTest::newRow("with a kind") << QStringList{"b", "bud", "budget"} << std::optional(TranscriptKind::file)
                                     << QStringList{"budget file"};
        // Finding nothing is a result too: one new list, which is empty.
        QTest::newRow("nothing found") << QStringList{"z", "zz", "zzz"} << std::optional<TranscriptKind>()
                                       << QStringList{};
    }

    void quickKeystrokesShowOnlyTheLastSearch()
    {
        QFETCH(QStringList, keystrokes);
        QFETCH(std::optional<TranscriptKind>, kind);
        QFETCH(QStringList, expected);
        Library library(true);
        library.add(u"other"_s, TranscriptKind::memo, 100, u"nothing to see"_s);
        library.add(u"budget file"_s, TranscriptKind::file, 200, u"the Budget for next year"_s);
        library.add(u"budget memo"_s, TranscriptKind::memo, 300, u"budget"_s);
        library.add(u"both"_s, TranscriptKind::memo, 400, u"展覽 budge"_s);
        library.add(u"chinese"_s, TranscriptKind::meeting, 500, u"新產品展示"_s);
        library.save();

        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setFilter(std::nullopt, u"other"_s); // a list that differs from every result
        QVERIFY(searchShown(model));
        QCOMPARE(titles(model), QStringList{u"other"_s});

        QList<QStringList> shown;
        // Takes down the titles at each reset, so a result shown for a moment and then replaced is
        // caught as well.
        connect(&model, &QAbstractItemModel::modelReset, this, [&] { shown << titles(model); });
        for (const QString &keystroke : keystrokes) {
            // The event loop does not run between keystrokes. A search that has already ended can
            // only post its result, so the old rows are still there to check.
            model.setFilter(kind, keystroke);
            // Kept until a result comes; the whole list (no search) is read at once.
            if (!keystroke.isEmpty())
                QCOMPARE(titles(model), QStringList{u"other"_s});
        }
        QVERIFY(searchShown(model));
        // Compares a list of one list: there must be exactly one reset, and it must show the last
        // keystroke's rows.
        QCOMPARE(shown, QList<QStringList>{expected});
    }

    // A save while a search runs shows in the list once it is saved, whichever of the two ends first.
    void aSaveDuringASearchIsShown()
    {
        Library library(true);
        library.add(u"a"_s, TranscriptKind::memo, 100, u"budget"_s);
        Transcript *doomed = library.add(u"b"_s, TranscriptKind::memo, 200, u"budget"_s);
        library.save();
        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model.setFilter(std::nullopt, u"budget"_s);
        // Nothing waits for the search above, so it may read the file before or after this save.
        // Either way the list must end up with "c" and without the removed "b".
        library.add(u"c"_s, TranscriptKind::file, 300, u"Budgets"_s);
        library.store->remove(doomed);
        library.save();
        QTRY_COMPARE(titles(model), (QStringList{"c", "a"}));

        // Pending changes are saved before a search reads the file.
        library.add(u"d"_s, TranscriptKind::file, 400, u"a budget"_s);
        // "d" is found although the test does not call save() for it.
        model.setFilter(std::nullopt, u"bud"_s);
        QVERIFY(searchShown(model));
        QCOMPARE(titles(model), (QStringList{"d", "c", "a"}));
    }

    // The list may go while its search runs or its result waits to be shown; the store may go right after.
    void deletingTheListDuringASearchIsSafe_data()
    {
        QTest::addColumn<QStringList>("keystrokes");
        QTest::newRow("one search") << QStringList{"budget"};
        QTest::newRow("searches waiting") << QStringList{"b", "bu", "展示", "budget"};
    }

    void deletingTheListDuringASearchIsSafe()
    {
        QFETCH(QStringList, keystrokes);
        Library library(true);
        // Each search text in the table is found in all 200 texts, so any search that runs to its
        // end has rows to deliver.
        for (int i = 0; i < 200; ++i)
            library.add(u"t%1"_s.arg(i), TranscriptKind::memo, i, u"budget 產品展示 %1"_s.arg(i));
        library.save();

        // Held by pointer, so that the test decides when the list goes while the store is still
        // there.
        auto model = std::make_unique<TranscriptListModel>(library.store.get(), store::TranscriptQuery{});
        for (const QString &keystroke : keystrokes)
            model->setFilter(std::nullopt, keystroke);
        // No events have run since the keystrokes, so a result that is ready is still waiting to
        // be delivered.
        model.reset();
        // The searcher's thread has ended: whatever it found is posted and now delivered to nobody.
        QCoreApplication::sendPostedEvents();
        // Must come after the model is gone, since the model uses the store through a bare
        // pointer. The test has no checks of its own: it passes by reaching its end.
        library.store.reset();
        QCoreApplication::sendPostedEvents();
    }

    void rowsWaitForPendingChangesInsteadOfSavingWhilePainted()
    {
        Library library;
        library.add(u"a"_s, TranscriptKind::memo, 100);
        library.save();

        // The titles are not read here, so row 0 still has to be fetched when the test asks for it
        // below.
        TranscriptListModel model(library.store.get(), {}); // no row shown yet
        library.add(u"pending"_s, TranscriptKind::memo, 50); // not saved yet
        // The spy starts after the addition, so it records changes from here on.
        QSignalSpy saved(library.store.get(), &StoreContext::changed);
        // Fetching the row would first need a save, and a save during painting would change the
        // rows under the view. An invalid QVariant stands in until the row can be read.
        QCOMPARE(model.index(0).data(TranscriptListModel::DisplayTitleRole), QVariant());
        QVERIFY(saved.isEmpty());
        QVERIFY(saved.wait()); // the store's own save on the next turn
        // After the save both rows can be read, with "a" at 100 above "pending" at 50.
        QCOMPARE(titles(model), (QStringList{"a", "pending"}));
    }

    // A word found in most transcripts shows its first page at once, as a new list; the rest of the rows follow
    // in order as rows inserted after it, so the view keeps its place.
    void aCommonWordShowsItsFirstPageFirst()
    {
        Library library(true);
        // Three pages, so the matches do not fit in the first one. The count should stay a
        // multiple of ten, as the number of matches is worked out below by dividing it by ten.
        const int count = int(TranscriptSearchThread::firstPageSize) * 3;
        for (int i = 0; i < count; ++i)
            library.add(u"note %1"_s.arg(i), TranscriptKind::memo, 1000 + i, i % 10 == 0 ? u"other"_s : u"budget"_s);
        library.save();

        TranscriptListModel model(library.store.get(), {});
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<int> rowsWhenReplaced;
        // The row count is taken while the signal is sent. Read after the search, it would include
        // the rows that followed.
        connect(&model, &TranscriptListModel::listReplaced, this, [&] { rowsWhenReplaced << model.rowCount(); });
        model.setFilter(std::nullopt, u"budget"_s);
        QVERIFY(searchShown(model));
        // One entry means that the list was replaced once, with exactly one full page.
        QCOMPARE(rowsWhenReplaced, QList<int>{int(TranscriptSearchThread::firstPageSize)});
        // Each tenth note says "other": of 300 notes, 30 would drop out and 270 remain.
        QCOMPARE(model.rowCount(), count - count / 10);
        QCOMPARE(model.index(0).data(TranscriptListModel::DisplayTitleRole).toString(), u"note %1"_s.arg(count - 1));
        // Note 0 is one of those that do not match, so the oldest match is note 1.
        QCOMPARE(model.index(model.rowCount() - 1).data(TranscriptListModel::DisplayTitleRole).toString(), u"note 1"_s);
    }

    // A row whose record cannot be read (a damaged part of the store) says so; the rows around it show.
    void aRowThatCannotBeReadSaysSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"store.sqlite"_s);
        {
            // The inner block ends the store before the file is opened by other means and
            // overwritten.
            auto store = std::move(*StoreContext::open(path));
            for (int i = 0; i < 200; ++i) {
                auto *t = new Transcript(TranscriptKind::memo, u"memo %1"_s.arg(i));
                // "words 42 " repeated 100 times is 900 characters. Texts of that size spread the
                // records over many pages, so losing one page costs a few rows.
                t->setText(u"words %1 "_s.arg(i).repeated(100));
                t->setCreatedAt(QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000, QTimeZone::UTC));
                store->insert(t);
            }
            QVERIFY(store->save());
        }
        qint64 page = 0;
        qint64 pageSize = 0;
        {
            // The connection and its query must be gone before removeDatabase is called, hence
            // this block.
            auto database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"damage"_s);
            database.setDatabaseName(path);
            QVERIFY(database.open());
            QSqlQuery query(database);
            QVERIFY(query.exec(u"PRAGMA page_size"_s) && query.next());
            pageSize = query.value(0).toLongLong();
            // dbstat is SQLite's virtual table of pages, available only when SQLite is built with
            // it. This takes the third leaf from the end by page number, which holds transcript
            // records.
            QVERIFY(query.exec(u"SELECT pageno FROM dbstat WHERE name = 'Transcript' AND pagetype = 'leaf' "
                               u"ORDER BY pageno DESC LIMIT 1 OFFSET 2"_s)
                    && query.next());
            page = query.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(u"damage"_s);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // SQLite numbers pages from 1, so with pages of 4096 bytes page 3 begins at byte 8192.
            QVERIFY(file.seek((page - 1) * pageSize));
            // The whole page is overwritten, its header included, so none of its records can be
            // read. The other pages stay as they were.
            file.write(QByteArray(pageSize, '\x5a'));
        }

        auto store = std::move(*StoreContext::open(path));
        TranscriptListModel model(store.get(), {});
        // A record that cannot be read keeps its row, so the count is still 200.
        QCOMPARE(model.rowCount(), 200);
        QStringList shown;
        int unreadable = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString title = model.index(row).data(TranscriptListModel::DisplayTitleRole).toString();
            QVERIFY2(!title.isEmpty(), "no row is drawn blank");
            if (model.isUnreadable(row)) {
                ++unreadable;
                // An unreadable row has a fixed title and some text below it, so that it does not
                // look like an empty transcript.
                QCOMPARE(title, u"無法讀取這筆紀錄"_s);
                QVERIFY(!model.index(row).data(TranscriptListModel::SnippetRole).toString().isEmpty());
            } else {
                // Newest first, row 0 is memo 199. Readable rows keep their places around the
                // damaged ones.
                QCOMPARE(title, u"memo %1"_s.arg(199 - row));
            }
        }
        // At least one row must be hit, or the damage missed the records; fewer than 20 shows that
        // it stays with the rows of that page.
        QVERIFY(unreadable > 0);
        QVERIFY(unreadable < 20);
        QVERIFY(store->isDamaged());
    }

    void rowGeometry()
    {
        const TranscriptRowMetrics metrics{.titleLine = 19, .snippetLine = 20, .textLine = 22, .metaLine = 15};
        // The taller form: title, spacing and two snippet lines (63) beats two text lines (44).
        QCOMPARE(transcriptRowHeight(metrics), 12 + 63 + 4 + 2 + 15 + 12.0);
        // With lines of height 1 the sum above would be 12 + 7 + 4 + 2 + 1 + 12 = 38, so the
        // result is the minimum height, 64.
        QCOMPARE(transcriptRowHeight({1, 1, 1, 1}), 64.0);

        // The row begins at y = 100, so rectangles that ignore its position would fail. Its height
        // is 108, which puts the bottom at 208.
        const QRectF row(0, 100, 320, transcriptRowHeight(metrics));
        const TranscriptRowRects titled = transcriptRowRects(row, true, metrics);
        // 24 on each side leaves 320 - 48 = 272. The title starts 12 below the top, and the body
        // at 112 + 19 + 4 = 135.
        QCOMPARE(titled.title, QRectF(24, 112, 272, 19));
        QCOMPARE(titled.body, QRectF(24, 135, 272, 40));
        // The meta line is placed from the bottom, at 208 - 12 - 15 = 181. QRectF::bottom() is top
        // plus height, without the off-by-one of QRect.
        QCOMPARE(titled.meta, QRectF(24, row.bottom() - 12 - 15, 272, 15));
        const TranscriptRowRects text = transcriptRowRects(row, false, metrics);
        QVERIFY(text.title.isNull());
        // Without a title the body begins at the top margin and holds two text lines, 2 * 22 = 44.
        QCOMPARE(text.body, QRectF(24, 112, 272, 44));
        // The meta line is in the same place in both forms, so it lines up across mixed rows.
        QCOMPARE(text.meta, titled.meta);
    }
};

// Needs no display: the model, the selection and the geometry work without a GUI application, and
// QCoreApplication supplies the event loop that the waits depend on.
QTEST_GUILESS_MAIN(tst_TranscriptListModel)
#include "tst_TranscriptListModel.moc"
