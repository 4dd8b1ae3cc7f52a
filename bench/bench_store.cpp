#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <unistd.h>

using namespace qelo::store;

namespace {

constexpr double targetMilliseconds = 100;
constexpr double allowedExtraMemoryKiB = 8 * 1024;

// A store file holding `count` transcripts of a realistic size, written once per size and reused.
QString storeWith(int count)
{
    static QTemporaryDir folder;
    static std::map<int, QString> paths;
    if (const auto found = paths.find(count); found != paths.end())
        return found->second;

    const QString path = QDir(folder.path()).filePath(QStringLiteral("store-%1.store").arg(count));
    { (void)StoreContext::open(path); } // creates the schema

    QList<TranscriptSegment> segments;
    for (int i = 0; i < 20; ++i)
        segments << TranscriptSegment::make(i * 3.0, i * 3.0 + 2.5, QStringLiteral("今天討論下一季的計劃 and budget %1").arg(i));
    const QByteArray segmentsData = *encodeSegments(segments);
    const QString text = QStringLiteral("今天的會議討論了下一季的計劃 and the budget. ").repeated(12);

    {
        auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        database.setDatabaseName(path);
        database.open();
        database.transaction();
        QSqlQuery insert(database);
        insert.prepare(QStringLiteral(
            R"(INSERT INTO "Transcript" ("id", "createdAt", "kindRaw", "title", "duration", "rawText", "text",
               "segmentsData") VALUES (?, ?, ?, '', 60, ?, ?, ?))"));
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 60000;
        for (int i = 0; i < count; ++i) {
            insert.addBindValue(canonicalUuidText(QUuid::createUuid()));
            insert.addBindValue(start + qint64(i) * 60000);
            insert.addBindValue(rawValue(allTranscriptKinds[i % 5]));
            insert.addBindValue(text);
            insert.addBindValue(text);
            insert.addBindValue(segmentsData);
            insert.exec();
        }
        database.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    paths[count] = path;
    return path;
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::map<std::string, double> slowest;   // per benchmark, milliseconds
std::map<int, double> memoryGrowthKiB;    // per store size
qsizetype mostLiveRecords = 0;           // record objects a context holds after fetching one page

void noteTime(const benchmark::State &state, double milliseconds)
{
    double &worst = slowest[state.name()];
    worst = std::max(worst, milliseconds);
}

} // namespace

// Opening the store at start-up and showing the newest page of the history list.
static void openAndFetchNewest50(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QString path = storeWith(count);
    for (auto _ : state) {
        const long before = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        auto store = StoreContext::open(path);
        const auto newest = (*store)->transcripts({.limit = 50});
        benchmark::DoNotOptimize(newest->size());
        noteTime(state, millisecondsSince(start));
        mostLiveRecords = std::max(mostLiveRecords, (*store)->findChildren<Record *>().size());
        memoryGrowthKiB[count] = std::max(memoryGrowthKiB[count], double(residentKiB() - before));
    }
}
// The large store first: what the first run of a process pays once (the SQLite driver, Qt's plugin loading)
// is paid before either by a warm-up in main, and the larger case cannot hide behind memory the smaller one
// freed.
BENCHMARK(openAndFetchNewest50)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);

// Saving one edited transcript, as every edit in the detail view does.
static void saveOneEditedTranscript(benchmark::State &state)
{
    auto store = StoreContext::open(storeWith(int(state.range(0))));
    Transcript *transcript = (*store)->transcripts({.limit = 1})->first();
    int edit = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        transcript->setText(QStringLiteral("edited %1").arg(++edit));
        QList<TranscriptSegment> segments = transcript->segments();
        segments.first().text = transcript->text();
        transcript->setSegments(segments);
        if (!(*store)->save())
            state.SkipWithError("save failed");
        noteTime(state, millisecondsSince(start));
    }
}
BENCHMARK(saveOneEditedTranscript)->Arg(100000)->Unit(benchmark::kMillisecond);

// Per store size, the slowest save on the window's thread while the search index was built, the saves made
// meanwhile and how long the build took.
struct SavesDuringBuild
{
    double slowestMs = 0;
    int saves = 0;
    double buildSeconds = 0;
};
std::map<int, SavesDuringBuild> savesDuringBuild;
constexpr double allowedSaveDuringBuildMs = 50;

// Saving an edited transcript again and again while the search index of a store written without one is built in
// the background, as the program does when it opens such a store: the window's thread must not wait for the build.
static void saveWhileTheSearchIndexIsBuilt(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QELO.store"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(storeWith(count), path);
        {
            auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("unindex"));
            database.setDatabaseName(path);
            database.open();
            QSqlQuery query(database);
            for (const char *statement :
                 {"DROP TRIGGER \"TranscriptSearchInsert\"", "DROP TRIGGER \"TranscriptSearchDelete\"",
                  "DROP TRIGGER \"TranscriptSearchUpdate\"", "DROP TABLE \"TranscriptSearch\"",
                  "DELETE FROM \"Metadata\" WHERE \"key\" = 'searchIndex'", "VACUUM"})
                query.exec(QString::fromLatin1(statement));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("unindex"));
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        auto store = StoreContext::open(path);
        if (!store || !(*store)->isBuildingSearchIndex()) {
            state.SkipWithError("the store did not start building its search index");
            return;
        }
        Transcript *transcript = (*store)->transcripts({.limit = 1})->first();
        SavesDuringBuild &measured = savesDuringBuild[count];
        while ((*store)->isBuildingSearchIndex()) {
            const auto saveStart = std::chrono::steady_clock::now();
            transcript->setTitle(QStringLiteral("edited %1").arg(++measured.saves));
            if (!(*store)->save())
                state.SkipWithError("save failed");
            measured.slowestMs = std::max(measured.slowestMs, millisecondsSince(saveStart));
            // A save every few milliseconds, between which the event loop takes the build's end.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
        measured.buildSeconds = millisecondsSince(start) / 1000;
    }
}
BENCHMARK(saveWhileTheSearchIndexIsBuilt)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Per cue count, slowest milliseconds: the save on the window's thread, and until the track is written.
std::map<int, double> subtitleSaves;
std::map<int, double> subtitleWrites;

// Saving a long subtitle track after one typed character, as the editor does while the user types: the cue's
// segment and the track's text change, and the whole record is written in the background.

static void saveLongSubtitleTrack(benchmark::State &state)
{
    const int cues = int(state.range(0));
    QTemporaryDir folder;
    auto store = StoreContext::open(folder.filePath(QStringLiteral("QELO.store")));
    auto *track = new Transcript(TranscriptKind::subtitle, QStringLiteral("Long track"));
    QList<TranscriptSegment> segments;
    segments.reserve(cues);
    for (int i = 0; i < cues; ++i) {
        auto cue = TranscriptSegment::make(i * 3.0, i * 3.0 + 2.5, QStringLiteral("這是第 %1 句字幕，內容長短不一。").arg(i));
        if (i % 2)
            cue.translation = QStringLiteral("Translation of line %1").arg(i);
        segments.append(cue);
    }
    track->setSegments(segments);
    (*store)->insert(track);
    if (!(*store)->save())
        state.SkipWithError("save failed");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        segments[cues / 2].text += u'字';
        track->setSegments(segments);
        QStringList texts;
        texts.reserve(cues);
        for (const TranscriptSegment &cue : std::as_const(segments))
            texts.append(cue.text);
        track->setText(texts.join(u'\n'));
        (*store)->saveInBackground();
        subtitleSaves[cues] = std::max(subtitleSaves[cues], millisecondsSince(start));
        // The write itself, on its worker, until a save may follow.
        if (!(*store)->save())
            state.SkipWithError("save failed");
        subtitleWrites[cues] = std::max(subtitleWrites[cues], millisecondsSince(start));
    }
}
BENCHMARK(saveLongSubtitleTrack)->Arg(10000)->Arg(50000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

// Per cue count: milliseconds on the window's thread to hand the record over, the longest stall of the event
// loop until it was written, the slowest save made meanwhile, and until written.
struct LargeImportSave
{
    double handOverMs = 0;
    double longestStallMs = 0;
    double slowestSaveMs = 0;
    double writtenMs = 0;
};
std::map<int, LargeImportSave> largeImportSaves;
constexpr double allowedWindowThreadMs = 50;

// Saving a finished import of a very long subtitle file as the job queue does: the project's text and translation
// are joined from its cues on a worker, the record is handed over on the window's thread and written on the
// store's worker, while the event loop runs on and the user's edits are saved meanwhile.
static void saveLargeImport(benchmark::State &state)
{
    const int cues = int(state.range(0));
    QList<TranscriptSegment> segments;
    segments.reserve(cues);
    for (int i = 0; i < cues; ++i) {
        auto cue = TranscriptSegment::make(i * 3.0, i * 3.0 + 2.5, QStringLiteral("這是第 %1 句字幕，內容長短不一。").arg(i));
        cue.translation = QStringLiteral("Translation of line %1").arg(i);
        segments.append(cue);
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto store = StoreContext::open(folder.filePath(QStringLiteral("QELO.store")));
        auto *term = new VocabularyTerm(QStringLiteral("term"));
        (*store)->insert(term);
        (void)(*store)->save();
        state.ResumeTiming();

        LargeImportSave &measured = largeImportSaves[cues];
        const auto start = std::chrono::steady_clock::now();
        bool written = false;
        const auto handOver = [&](const SegmentTexts &texts) {
            const auto handOverStart = std::chrono::steady_clock::now();
            auto *project = new Transcript(TranscriptKind::subtitle, QStringLiteral("Long import"));
            project->setSegments(segments);
            project->setRawText(texts.text);
            project->setText(texts.text);
            project->setTranslatedText(texts.translation);
            (*store)->insertInBackground(project, [&](const std::expected<void, StoreError> &outcome) {
                written = true;
                if (!outcome)
                    state.SkipWithError("the import was not written");
            });
            measured.handOverMs = std::max(measured.handOverMs, millisecondsSince(handOverStart));
        };
        const std::unique_ptr<QThread> joining(QThread::create([&] {
            QMetaObject::invokeMethod(QCoreApplication::instance(),
                                      [&handOver, texts = transcriptTexts(segments)] { handOver(texts); },
                                      Qt::QueuedConnection);
        }));
        joining->start();

        // The event loop meanwhile: a timer every 10 ms notes how late it comes, and every tenth an edit is saved.
        QTimer tick;
        tick.setInterval(10);
        auto last = std::chrono::steady_clock::now();
        int ticks = 0;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            measured.longestStallMs = std::max(measured.longestStallMs, millisecondsSince(last));
            last = std::chrono::steady_clock::now();
            if (++ticks % 10 == 0) {
                const auto saveStart = std::chrono::steady_clock::now();
                term->setTerm(QStringLiteral("term %1").arg(ticks));
                (void)(*store)->save();
                measured.slowestSaveMs = std::max(measured.slowestSaveMs, millisecondsSince(saveStart));
            }
        });
        tick.start();
        while (!written)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        measured.writtenMs = std::max(measured.writtenMs, millisecondsSince(start));
        joining->wait();
    }
}
BENCHMARK(saveLargeImport)->Arg(470000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    storeWith(100000);
    storeWith(1000);
    {
        auto warmUp = StoreContext::open(storeWith(10));
        if (warmUp)
            benchmark::DoNotOptimize((*warmUp)->transcripts({.limit = 50}));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool met = true;
    for (const auto &[name, milliseconds] : slowest) {
        const bool fast = milliseconds < targetMilliseconds;
        std::printf("%s: slowest run %.1f ms (target under %.0f ms) %s\n", name.c_str(), milliseconds,
                    targetMilliseconds, fast ? "ok" : "MISSED");
        met = met && fast;
    }
    for (const auto &[cues, milliseconds] : subtitleSaves)
        std::printf("save of a %d-cue subtitle track after a typed character: slowest %.1f ms on the window's thread, "
                    "%.1f ms until written\n",
                    cues, milliseconds, subtitleWrites[cues]);
    for (const auto &[count, measured] : savesDuringBuild) {
        const bool short_ = measured.slowestMs < allowedSaveDuringBuildMs;
        std::printf("save while the search index of %d transcripts is built: slowest %.1f ms on the window's thread "
                    "over %d saves (target under %.0f ms), build %.1f s %s\n",
                    count, measured.slowestMs, measured.saves, allowedSaveDuringBuildMs, measured.buildSeconds,
                    short_ ? "ok" : "MISSED");
        met = met && short_;
    }
    for (const auto &[cues, measured] : largeImportSaves) {
        const bool held = measured.handOverMs < allowedWindowThreadMs && measured.longestStallMs < allowedWindowThreadMs
                          && measured.slowestSaveMs < allowedWindowThreadMs;
        std::printf("save of a finished %d-cue import: %.1f ms on the window's thread to hand it over, longest stall "
                    "of the event loop %.1f ms, slowest save meanwhile %.1f ms (target under %.0f ms each), written "
                    "after %.1f s %s\n",
                    cues, measured.handOverMs, measured.longestStallMs, measured.slowestSaveMs,
                    allowedWindowThreadMs, measured.writtenMs / 1000, held ? "ok" : "MISSED");
        met = met && held;
    }
    const bool pageOnly = mostLiveRecords <= 50;
    std::printf("record objects alive after fetching the newest 50: %lld %s\n", qlonglong(mostLiveRecords),
                pageOnly ? "ok" : "MISSED");
    met = met && pageOnly;
    if (memoryGrowthKiB.contains(1000) && memoryGrowthKiB.contains(100000)) {
        const double extra = memoryGrowthKiB[100000] - memoryGrowthKiB[1000];
        const bool flat = extra < allowedExtraMemoryKiB;
        std::printf("memory of open + fetch: %.0f KiB with 1,000 transcripts, %.0f KiB with 100,000 %s\n",
                    memoryGrowthKiB[1000], memoryGrowthKiB[100000], flat ? "ok" : "MISSED");
        met = met && flat;
    }
    return met ? 0 : 1;
}
