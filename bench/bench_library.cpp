// The History list over a large library: opening it, a search keystroke (its cost to the main thread, the time
// until its first page is shown and until the whole list is known), typing a word, and the rows of one scrolled
// page; the main window opened at History up to its first painted frame, also over a library written before the
// search index existed or with an index of an earlier make-up, and the painted list scrolled page by page.
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "ui/main/HistoryView.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"

#include <QApplication>
#include <QScrollBar>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>

using namespace qelo;

namespace {

constexpr int libraryTranscripts = 100'000;
constexpr int visibleRows = 12; // rows of a History list in an 800-point-high window
constexpr double openTargetMs = 300;
constexpr double keystrokeTargetMs = 50;
constexpr double firstPageTargetMs = 100;
constexpr double indexlessOpenTargetMs = 1000;
constexpr double scrollTargetMs = 16;

// Rare words: each transcript names one of these, so that each is found in about fifty transcripts, as a
// person's name or a reference number would be.
constexpr int rareWords = 2000;

QString rareLatinWord(int k)
{
    return QStringLiteral("ref%1x").arg(k);
}

// A name's two letters of Latin Extended-A (as Polish or Czech names have), one of 784 pairs, each found in about
// 130 transcripts; each letter alone is in about one transcript of 28.
QString rareLatinPair(int k)
{
    const auto letter = [](int n) { return QChar(char16_t(0x101 + 2 * (n % 28))); }; // the lower-case ones
    return QString(letter(k)) + letter(k / 28);
}

QString rareChineseWord(int k)
{
    QString word;
    for (int place = 0; place < 3; ++place)
        word += QChar(char16_t(0x4E00 + (k * 7919 + place * 104729) % 20000));
    return word;
}

// A library of realistic make-up, written once: mostly short dictations, then memos, files and meetings
// with longer texts, in Traditional Chinese and English.
QString libraryPath()
{
    static QTemporaryDir folder;
    static QString path;
    if (!path.isEmpty())
        return path;
    // QELO_BENCH_LIBRARY names a library file to keep between runs; it is written when missing.
    path = qEnvironmentVariable("QELO_BENCH_LIBRARY", QDir(folder.path()).filePath(QStringLiteral("library.store")));
    if (QFileInfo::exists(path))
        return path;
    { (void)store::StoreContext::open(path); } // creates the schema

    const QStringList sentences{
        QStringLiteral("今天的會議討論了下一季的計劃。"), QStringLiteral("We agreed to ship the beta next Friday. "),
        QStringLiteral("請記得把報告寄給客戶。"), QStringLiteral("The budget review moves to Tuesday. "),
        QStringLiteral("下星期要準備產品展示。"), QStringLiteral("Remind me to call the landlord. ")};
    std::mt19937 random(7);
    const auto textOf = [&](int length) {
        QString text;
        while (text.size() < length)
            text += sentences.at(random() % sentences.size());
        return text;
    };
    auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    database.setDatabaseName(path);
    database.open();
    database.transaction();
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral(R"(INSERT INTO "Transcript" ("id", "createdAt", "kindRaw", "title", "duration",
                                      "rawText", "text", "appName") VALUES (?, ?, ?, ?, ?, ?, ?, ?))"));
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(libraryTranscripts) * 60'000;
    for (int i = 0; i < libraryTranscripts; ++i) {
        const int pick = int(random() % 100);
        const auto [kind, length] = pick < 70 ? std::pair{store::TranscriptKind::dictation, 60}
                                    : pick < 85 ? std::pair{store::TranscriptKind::memo, 400}
                                    : pick < 95 ? std::pair{store::TranscriptKind::file, 1200}
                                                : std::pair{store::TranscriptKind::meeting, 3000};
        const QString text = textOf(length) + u' ' + rareLatinWord(i % rareWords) + u' '
                             + rareChineseWord((i * 7) % rareWords) + u" Z" + rareLatinPair(i % rareWords);
        insert.addBindValue(store::canonicalUuidText(QUuid::createUuid()));
        insert.addBindValue(start + qint64(i) * 60'000);
        insert.addBindValue(store::rawValue(kind));
        const bool dictation = kind == store::TranscriptKind::dictation;
        insert.addBindValue(dictation ? QStringLiteral("") : QStringLiteral("Item %1").arg(i));
        insert.addBindValue(double(length) / 4);
        insert.addBindValue(text);
        insert.addBindValue(text);
        insert.addBindValue(dictation ? QVariant(QStringLiteral("Mail")) : QVariant());
        if (!insert.exec())
            qFatal("Could not fill the library: %s", qPrintable(insert.lastError().text()));
    }
    database.commit();
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return path;
}

// What painting a page of rows reads of the model.
void readRows(const ui::TranscriptListModel &model, int first)
{
    for (int row = first; row < std::min(first + visibleRows, model.rowCount()); ++row) {
        const QModelIndex index = model.index(row);
        benchmark::DoNotOptimize(index.data(ui::TranscriptListModel::DisplayTitleRole));
        benchmark::DoNotOptimize(index.data(ui::TranscriptListModel::SnippetRole));
        benchmark::DoNotOptimize(index.data(ui::TranscriptListModel::MetaLineRole));
    }
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Per measure: its slowest run and its target (none for a figure only reported).
std::map<std::string, std::pair<double, std::optional<double>>> slowest;

void note(const std::string &measure, double milliseconds, std::optional<double> target)
{
    auto &[worst, goal] = slowest[measure];
    worst = std::max(worst, milliseconds);
    goal = target;
}

void note(const benchmark::State &state, double milliseconds, std::optional<double> target)
{
    note(state.name(), milliseconds, target);
}

} // namespace

// Opening the store and the History list, and reading its first page of rows.
static void openHistoryList(benchmark::State &state)
{
    const QString path = libraryPath();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto store = store::StoreContext::open(path);
        ui::TranscriptListModel model(store->get(), {});
        model.setShowKind(true);
        readRows(model, 0);
        note(state, millisecondsSince(start), openTargetMs);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(openHistoryList)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keystrokes in the search field, one a turn of the event loop, starting from the whole list: what each costs the
// main thread (the search asked for and the rows shown meanwhile painted), and the time from the last one until
// its result is shown with its first page read.
void typeInSearch(benchmark::State &state, const QStringList &keystrokes)
{
    auto store = store::StoreContext::open(libraryPath());
    ui::TranscriptListModel model(store->get(), {});
    for (auto _ : state) {
        state.PauseTiming();
        model.setFilter(std::nullopt, {});
        readRows(model, 0);
        state.ResumeTiming();
        auto last = std::chrono::steady_clock::now();
        for (const QString &keystroke : keystrokes) {
            QCoreApplication::processEvents(); // what arrived since the last keystroke
            last = std::chrono::steady_clock::now();
            model.setFilter(std::nullopt, keystroke);
            readRows(model, 0);
            note(state, millisecondsSince(last), keystrokeTargetMs);
        }
        state.PauseTiming();
        while (!model.showsCurrentFilter())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        readRows(model, 0);
        note(state.name() + " (first page shown)", millisecondsSince(last), firstPageTargetMs);
        while (model.isSearching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        note(state.name() + " (whole list known)", millisecondsSince(last), std::nullopt);
        state.ResumeTiming();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

// One keystroke in the search field.
static void searchKeystroke(benchmark::State &state, QString search)
{
    typeInSearch(state, {search});
}
// Words found in most transcripts of the library (and two Chinese characters, fewer than the index reads).
BENCHMARK_CAPTURE(searchKeystroke, latin, QStringLiteral("budget"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese, QStringLiteral("展示"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese_four_characters, QStringLiteral("產品展示"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, nothing_found, QStringLiteral("zzz"))->Unit(benchmark::kMillisecond)->Iterations(5);
// Words found in a few dozen transcripts; two Chinese characters are fewer than the index reads.
BENCHMARK_CAPTURE(searchKeystroke, latin_rare, rareLatinWord(1234))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese_rare, rareChineseWord(1234))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese_rare_two_characters, rareChineseWord(1234).first(2))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// One and two characters, found in most transcripts, in a few, or in none; the Latin ones typed in the other case.
BENCHMARK_CAPTURE(searchKeystroke, latin_two_characters, QStringLiteral("BU"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, latin_rare_two_characters, rareLatinPair(1234).toUpper())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, nothing_found_two_characters, QStringLiteral("zq"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, latin_one_character, QStringLiteral("E"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, latin_one_character_uncommon, rareLatinPair(1234).first(1).toUpper())
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese_one_character, QStringLiteral("會"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(searchKeystroke, chinese_rare_one_character, rareChineseWord(1234).first(1))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// Typing a word quickly, a keystroke every turn, while earlier searches still run.
static void typeWord(benchmark::State &state, QString word)
{
    QStringList keystrokes;
    for (qsizetype typed = 1; typed <= word.size(); ++typed)
        keystrokes << word.first(typed);
    typeInSearch(state, keystrokes);
}
BENCHMARK_CAPTURE(typeWord, latin, QStringLiteral("budget"))->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(typeWord, chinese, QStringLiteral("產品展示"))->Unit(benchmark::kMillisecond)->Iterations(5);

// Scrolling by a page into rows not shown before: the rows' records are loaded and their texts made.
static void scrollOnePage(benchmark::State &state)
{
    auto store = store::StoreContext::open(libraryPath());
    ui::TranscriptListModel model(store->get(), {});
    model.setShowKind(true);
    int first = 0;
    for (auto _ : state) {
        first = (first + visibleRows) % (model.rowCount() - visibleRows);
        const auto start = std::chrono::steady_clock::now();
        readRows(model, first);
        note(state, millisecondsSince(start), scrollTargetMs);
    }
}
BENCHMARK(scrollOnePage)->Unit(benchmark::kMillisecond)->Iterations(200);

// A store opened and the main window shown over it at the History section, up to its first painted frame.
struct WindowAtHistory
{
    std::unique_ptr<store::StoreContext> store;
    std::unique_ptr<ui::MainWindow> window;
};

WindowAtHistory openWindowAtHistory(const QString &path)
{
    WindowAtHistory opened;
    opened.store = std::move(*store::StoreContext::open(path));
    ui::LibraryServices services;
    services.store = opened.store.get();
    ui::requestSection(ui::MainSection::history);
    opened.window = std::make_unique<ui::MainWindow>(services);
    opened.window->show();
    benchmark::DoNotOptimize(opened.window->grab());
    return opened;
}

// The main window opened at the History section, up to its first painted frame.
static void openMainWindowAtHistory(benchmark::State &state)
{
    const QString path = libraryPath();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const WindowAtHistory opened = openWindowAtHistory(path);
        note(state, millisecondsSince(start), openTargetMs);
        if (!qobject_cast<ui::HistoryView *>(opened.window->page()))
            state.SkipWithError("the window did not open at History");
    }
}
BENCHMARK(openMainWindowAtHistory)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLite's quick check of the whole library file, which reads every page: what looking for damage at every start
// would cost (the store runs it only after a read failed).
static void quickCheckLibrary(benchmark::State &state)
{
    const QString path = libraryPath();
    auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    database.setDatabaseName(path);
    database.open();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery query(database);
        if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next() || query.value(0).toString() != u"ok")
            state.SkipWithError("the library did not pass the check");
        note(state, millisecondsSince(start), std::nullopt);
    }
    std::printf("library file: %.0f MB\n", double(QFileInfo(path).size()) / 1e6);
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}
BENCHMARK(quickCheckLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);

// The library as an older version left it: `statements` run on a copy of it, then VACUUM.
QString olderLibraryPath(const QString &name, const QStringList &statements)
{
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(name + QStringLiteral(".store"));
    if (QFileInfo::exists(path))
        return path;
    QFile::copy(libraryPath(), path);
    {
        auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        database.setDatabaseName(path);
        database.open();
        QSqlQuery query(database);
        for (const QString &statement : statements + QStringList{QStringLiteral("VACUUM")}) {
            if (!query.exec(statement))
                qFatal("Could not make the older library: %s", qPrintable(query.lastError().text()));
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    return path;
}

const QStringList withoutIndex{
    QStringLiteral(R"(DROP TRIGGER "TranscriptSearchInsert")"), QStringLiteral(R"(DROP TRIGGER "TranscriptSearchDelete")"),
    QStringLiteral(R"(DROP TRIGGER "TranscriptSearchUpdate")"), QStringLiteral(R"(DROP TABLE "TranscriptSearch")"),
    QStringLiteral(R"(DELETE FROM "Metadata" WHERE "key" = 'searchIndex')")};

// The index as it was made before it held end marks after each field (its triggers do not matter here).
const QStringList withEarlierIndex = withoutIndex + QStringList{
    QStringLiteral(R"(CREATE VIRTUAL TABLE "TranscriptSearch" USING fts5("title", "text", "translatedText",
                          content='', contentless_delete=1, tokenize='trigram case_sensitive 0'))"),
    QStringLiteral(R"(INSERT INTO "TranscriptSearch" ("rowid", "title", "text", "translatedText")
                          SELECT "pk", "title", "text", "translatedText" FROM "Transcript")"),
    QStringLiteral(R"(INSERT INTO "Metadata" ("key", "value") VALUES ('searchIndex', 'trigram 1'))")};

// The first open of a library written by an older version, without the search index or with an index of another
// make-up: the main window at History up to its first painted frame, while the index is built in the background.
static void openLibraryWithoutCurrentIndex(benchmark::State &state, const QString &name, const QStringList &older)
{
    const QString source = olderLibraryPath(name, older);
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("QELO.store"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        QFile::copy(source, path);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const WindowAtHistory opened = openWindowAtHistory(path);
        note(state, millisecondsSince(start), indexlessOpenTargetMs);
        store::StoreContext &store = *opened.store;
        if (!store.isBuildingSearchIndex())
            state.SkipWithError("the store did not build its index in the background");
        state.PauseTiming();
        // Searches meanwhile read every transcript; the index is then built to its end.
        ui::TranscriptListModel model(&store, {});
        for (const QString &search : {QStringLiteral("budget"), QStringLiteral("展示")}) {
            const auto searched = std::chrono::steady_clock::now();
            model.setFilter(std::nullopt, search);
            while (!model.showsCurrentFilter())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            note(state.name() + " (a search's first page, index not ready)", millisecondsSince(searched),
                 firstPageTargetMs);
        }
        const auto building = std::chrono::steady_clock::now();
        while (store.isBuildingSearchIndex())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        note(state.name() + " (index built in the background)", millisecondsSince(building), std::nullopt);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(openLibraryWithoutCurrentIndex, written_without_the_index, QStringLiteral("indexless"), withoutIndex)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(openLibraryWithoutCurrentIndex, with_the_earlier_index, QStringLiteral("earlier"), withEarlierIndex)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Scrolling the painted History list by one page into rows not shown before: one frame each.
static void scrollPaintedHistory(benchmark::State &state)
{
    auto store = store::StoreContext::open(libraryPath());
    ui::LibraryServices services;
    services.store = store->get();
    ui::HistoryView history(services);
    history.resize(1000, 800);
    history.show();
    QWidget *viewport = history.list()->viewport();
    QScrollBar *bar = history.list()->verticalScrollBar();
    benchmark::DoNotOptimize(viewport->grab());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + viewport->height());
        benchmark::DoNotOptimize(viewport->grab());
        note(state, millisecondsSince(start), scrollTargetMs);
    }
}
BENCHMARK(scrollPaintedHistory)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at the end: %.2f, %.2f, %.2f\n", load[0], load[1], load[2]);
    bool met = true;
    for (const auto &[name, run] : slowest) {
        if (!run.second) {
            std::printf("%s: slowest run %.1f ms\n", name.c_str(), run.first);
            continue;
        }
        const bool fast = run.first < *run.second;
        std::printf("%s: slowest run %.1f ms (target under %.0f ms) %s\n", name.c_str(), run.first, *run.second,
                    fast ? "ok" : "MISSED");
        met = met && fast;
    }
    return met ? 0 : 1;
}
