// The transcription queue's own cost per job, what keeping an imported subtitle project's job across runs costs
// the window's thread, and the mixdown of a recording's two tracks.
// Targets: the mixdown of two one-hour tracks holds at most 64 MB above what the process held before it and
// takes less time than ffmpeg's `amix` of the same files at unit gain; queueing an import of 470 000 cues and
// putting it back at the next start each hold the window's thread under 100 ms.
#include "ProcessMemory.h"

#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "audio/AudioDecoder.h"
#include "jobs/RecordingMixdown.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Changing this does not affect tracks already kept in the data folder, since track() only tests
// whether the file exists.
constexpr int kTrackSeconds = 3600;
// Both the decoding time and the queue's total are divided by this count, so the two averages can
// be subtracted from each other.
constexpr int kJobs = 200;

// One row of the kept-import table, for one cue count. Times are in seconds and are multiplied by
// 1000 only when printed.
struct KeptImport
{
    int cues = 0;
    double queueFileBytes = 0;
    double enqueueStall = 0;
    // The longest single block of the thread during the restore, whereas restoreTotal is the whole
    // wait until the jobs are back, including time in which the thread was free.
    double restoreStall = 0;
    double restoreTotal = 0;
};

// The benchmarks fill this and main reads it after they have run. An empty optional or list means
// that the benchmark did not get that far or was filtered out, and main then neither prints nor
// judges that figure.
struct Results
{
    QList<KeptImport> keptImports;
    std::optional<double> mixSeconds;
    std::optional<double> amixSeconds;
    // Meaningful only when mixSeconds holds a value, as both are set in the same iteration.
    double mixPeakBytes = 0;
    std::optional<double> perJobSeconds;
    double decodeSeconds = 0;
} g_results;

using bench::resetPeakMemory;
using bench::secondsSince;
using bench::statusKilobytes;

// The folder sits beside the executable rather than in the working directory, so the generated
// tracks are found again wherever the benchmark is started from.
std::filesystem::path dataFolder()
{
    const auto folder = std::filesystem::canonical("/proc/self/exe").parent_path() / "bench-data";
    std::filesystem::create_directories(folder);
    return folder;
}

// Blocks without a time limit until ffmpeg ends. A program that cannot be started also makes
// waitForFinished return false, so a missing ffmpeg is reported as a failure too. The `-y` lets it
// overwrite a leftover output instead of asking.
bool runFfmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return true;
}

// One hour of a 16 kHz mono 16-bit track, as the recorder writes them; made once and kept.
QString track(const char *name, double frequency)
{
    const auto file = dataFolder() / name;
    if (std::filesystem::exists(file))
        return QString::fromStdString(file.string());
    // ffmpeg writes under a temporary name and the rename happens only after success, so an
    // interrupted run cannot leave a short track that later runs would take as complete. The
    // marker is a prefix because ffmpeg picks the output format from the `.wav` ending.
    const auto partial = dataFolder() / (std::string("partial-") + name);
    if (!runFfmpeg({"-f", "lavfi", "-i", QString("sine=frequency=%1:duration=%2:sample_rate=16000").arg(frequency).arg(kTrackSeconds),
                    "-ac", "1", "-c:a", "pcm_s16le", QString::fromStdString(partial.string())}))
        return {};
    std::filesystem::rename(partial, file);
    return QString::fromStdString(file.string());
}

// The mixdown deletes its sources, so each run works on hard links to the kept tracks.
bool linkTrack(const QString &from, const QString &to)
{
    // link() fails when the target name exists, so a link left by an earlier iteration goes first.
    // Nothing being there is normal, hence the ignored result.
    QFile::remove(to);
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Times the mixdown by hand, so that linking the sources and deleting the output stay outside the
// figure, and takes the peak memory from the process's own status.
void mixdownTwoHours(benchmark::State &state)
{
    const QString mic = track("hour-mic.wav", 440);
    const QString system = track("hour-system.wav", 660);
    // The work folder is made inside the data folder because hard links cannot cross file systems,
    // and the system's temporary folder may be on another one.
    QTemporaryDir work(QString::fromStdString((dataFolder() / "mix-XXXXXX").string()));
    const QString micLink = work.filePath("meeting-1-mic.wav");
    const QString systemLink = work.filePath("meeting-1-system.wav");
    for (auto _ : state) {
        // Only the first path is tested for being empty; an empty second one is caught by
        // linkTrack, since link() fails on an empty path.
        if (mic.isEmpty() || !linkTrack(mic, micLink) || !linkTrack(system, systemLink)) {
            state.SkipWithError("no fixture");
            return;
        }
        // The peak is reset before the baseline is read, so that an earlier, larger peak does not
        // count against the mixdown. The status values are in kilobytes: a baseline of 40000 and a
        // peak of 60000 give 20000 * 1024 = 20480000 bytes, printed as 19.5 MB.
        resetPeakMemory();
        const long before = statusKilobytes("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const auto result = qelo::jobs::mixDownRecording(micLink, systemLink);
        g_results.mixSeconds = secondsSince(start);
        g_results.mixPeakBytes = double(statusKilobytes("VmHWM:") - before) * 1024;
        if (!result) {
            state.SkipWithError(result.error().toStdString());
            return;
        }
        state.SetIterationTime(*g_results.mixSeconds);
        // An hour-long output would otherwise stay on disk until the work folder is removed.
        QFile::remove(result->kept);
    }
}

// The comparison for mixdownTwoHours, on the same two tracks. The time includes starting the
// ffmpeg process; memory is not taken, as it belongs to another process. The sources are read in
// place, because ffmpeg leaves its inputs alone.
void mixdownWithFfmpegAmix(benchmark::State &state)
{
    const QString mic = track("hour-mic.wav", 440);
    const QString system = track("hour-system.wav", 660);
    QTemporaryDir work(QString::fromStdString((dataFolder() / "amix-XXXXXX").string()));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // `normalize=0` adds the tracks without scaling them down, and `duration=longest` keeps
        // the tail of the longer one.
        const bool done = runFfmpeg({"-i", mic, "-i", system, "-filter_complex",
                                     "amix=inputs=2:duration=longest:normalize=0", "-ac", "1", "-ar", "16000",
                                     "-c:a", "pcm_s16le", work.filePath("mixed.wav")});
        g_results.amixSeconds = secondsSince(start);
        if (!done) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(*g_results.amixSeconds);
    }
}

// A transcriber that answers at once, so that a job costs only what the queue itself does around it.
class InstantTranscriber : public qelo::speech::SpeechTranscriber
{
public:
    bool isReady() const override { return true; }
    QFuture<qelo::speech::TranscriptionResult> transcribe(QList<float>, const qelo::speech::TranscriptionOptions &,
                                                         qelo::speech::TranscriptionProgress progress) override
    {
        // An empty std::function throws when called, so a caller that passes no progress callback
        // must be allowed for.
        if (progress)
            progress(QStringLiteral("hello"), 1);
        return QtFuture::makeReadyValueFuture(qelo::speech::TranscriptionResult(qelo::speech::TranscriptionOutput{
            QStringLiteral("hello"), QStringLiteral("en"),
            {qelo::store::TranscriptSegment::make(0, 0.1, QStringLiteral("hello"))}}));
    }
};

void queueOverheadPerJob(benchmark::State &state)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("Recordings");
    QSettings defaults(folder.filePath("settings.json"), qelo::app::jsonSettingsFormat());
    qelo::app::AppSettings settings(defaults);
    auto store = std::move(*qelo::store::StoreContext::openInMemory());
    InstantTranscriber transcriber;
    // A tenth of a second of silence: its decoding is timed on its own and taken out of the job's time.
    const QString clip = folder.filePath("clip.wav");
    runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "0.1", "-c:a", "pcm_s16le", clip});

    // The callbacks capture the locals above by reference. Those are declared before the queue, so
    // they are still alive while it is being destroyed.
    qelo::jobs::JobServices services;
    services.store = [&] { return store.get(); };
    services.settings = &settings;
    services.recordingsDirectory = [&] { return folder.filePath("Recordings"); };
    services.readyTranscriber = [&](qelo::app::SpokenLanguage) {
        return QtFuture::makeReadyValueFuture<qelo::speech::SpeechTranscriber *>(&transcriber);
    };
    // Returns the segments untouched, so text processing adds nothing to the time per job.
    services.processSegments = [](QList<qelo::store::TranscriptSegment> segments, const std::optional<QString> &,
                                  bool, const std::function<void(const QString &)> &, std::stop_token) {
        return segments;
    };

    for (auto _ : state) {
        // The clip is decoded as often as the queue will decode it, and the mean is kept.
        // DoNotOptimize stops the compiler from dropping the unused results.
        auto decodeStart = std::chrono::steady_clock::now();
        for (int i = 0; i < kJobs; ++i)
            benchmark::DoNotOptimize(qelo::audio::AudioDecoder::decode(clip));
        g_results.decodeSeconds = secondsSince(decodeStart) / kJobs;

        qelo::jobs::TranscriptionQueue queue(services);
        QEventLoop loop;
        // Connected before the first job is appended, so that the change to "not running" cannot
        // pass unnoticed and leave the loop waiting.
        QObject::connect(&queue, &qelo::jobs::TranscriptionQueue::workerRunningChanged, &loop, [&](bool running) {
            if (!running)
                loop.quit();
        });
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kJobs; ++i) {
            qelo::jobs::TranscriptionJob job;
            job.url = QUrl::fromLocalFile(clip);
            job.name = QStringLiteral("clip.wav");
            queue.append(job);
        }
        loop.exec();
        const double total = secondsSince(start);
        // With a total of 2 s for 200 jobs, each takes 10 ms; if decoding takes 1 ms of that, 9 ms
        // are recorded as overhead.
        g_results.perJobSeconds = total / kJobs - g_results.decodeSeconds;
        // The benchmark library gets the whole time for all jobs with decoding included, so its
        // own line differs from the per-job figure that main prints.
        state.SetIterationTime(total);
        state.counters["jobs"] = kJobs;
    }
}

// The longest the calling thread went without turning its event loop, from `act` until `done` holds; `total`
// gets the whole time.
double longestStall(const std::function<void()> &act, const std::function<bool()> &done, double *total = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    act();
    // The action itself runs on this thread and counts as the first stall. If it takes 30 ms and
    // the following turns take 5, 40 and 8 ms, the result is 40 ms.
    double longest = secondsSince(start);
    // `done` is tested before the first turn, so a condition that already holds makes the result
    // the duration of `act` alone. The 600 s limit ends the wait if the condition never comes
    // true.
    while (!done() && secondsSince(start) < 600) {
        const auto turn = std::chrono::steady_clock::now();
        // The 5 ms only stop further events from being taken up; a handler that is already running
        // finishes, so a long one is measured in full.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, secondsSince(turn));
    }
    if (total)
        *total = secondsSince(start);
    return longest;
}

// An imported subtitle project of `cues` cues is queued, the program ends before it runs, and the next run puts
// it back: what each costs the window's thread (the worker's reading and writing is not counted).
void keptImport(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder(QString::fromStdString((dataFolder() / "kept-XXXXXX").string()));
    const QString media = folder.filePath("movie.wav");
    runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "0.1", "-c:a", "pcm_s16le", media});
    // Cues start 2 s apart and last 1.5 s, so cue 3 runs from 6 to 7.5 s. They are built before
    // the loop and stay out of the timing.
    QList<qelo::store::TranscriptSegment> cues;
    cues.reserve(count);
    for (int i = 0; i < count; ++i)
        cues.append(qelo::store::TranscriptSegment::make(i * 2.0, i * 2.0 + 1.5,
                                                        QStringLiteral("第 %1 句字幕，長度像一般的對白。").arg(i)));
    qelo::jobs::JobServices services;
    // Only the queue file is set, as the jobs are queued and restored here but not meant to run.
    services.jobsFile = folder.filePath("Queue.json");
    const QUrl url = QUrl::fromLocalFile(media);

    for (auto _ : state) {
        KeptImport kept{.cues = count};
        {
            // The inner scope destroys the first queue before the second one opens the same file,
            // as two successive runs of the program would.
            qelo::jobs::TranscriptionQueue queue(services);
            kept.enqueueStall = longestStall(
                [&] { queue.enqueueImported({url}, qelo::app::SpokenLanguage::english, std::nullopt, {{url, cues}}); },
                [] { return true; });
            // The program ends before the job starts (and waits for what it keeps, as at the end of the program).
            queue.stopForQuit();
        }
        // Read only after stopForQuit has returned, when the file has been written.
        kept.queueFileBytes = double(QFileInfo(services.jobsFile).size());
        qelo::jobs::TranscriptionQueue next(services);
        // restoreKeptJobs may return before the jobs are back, so the event loop is turned until
        // the list is no longer empty.
        kept.restoreStall = longestStall([&] { next.restoreKeptJobs(); }, [&] { return !next.jobs().isEmpty(); },
                                         &kept.restoreTotal);
        next.stopForQuit();
        // The library is given the sum of the two stalls, while main holds each of them to the
        // target separately.
        state.SetIterationTime(kept.enqueueStall + kept.restoreStall);
        g_results.keptImports.append(kept);
    }
}

} // namespace

// Each argument is a cue count and yields one row in keptImports. Manual time is needed because
// the fixtures and the clean-up inside the loop must not count.
BENCHMARK(keptImport)->Arg(10000)->Arg(100000)->Arg(470000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(queueOverheadPerJob)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(mixdownTwoHours)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(mixdownWithFfmpegAmix)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Only measured figures can turn this to false, so a run filtered down to one benchmark is
    // judged on that one alone.
    bool met = true;
    if (!g_results.keptImports.isEmpty())
        std::printf("an imported project queued, then put back at the next start (window's thread; target under 100 ms)\n"
                    "  %8s %12s %12s %12s %14s\n", "cues", "queue file", "enqueue", "restore", "back after");
    for (const KeptImport &kept : g_results.keptImports) {
        std::printf("  %8d %9.1f KB %9.1f ms %9.1f ms %11.1f ms\n", kept.cues, kept.queueFileBytes / 1024,
                    kept.enqueueStall * 1e3, kept.restoreStall * 1e3, kept.restoreTotal * 1e3);
        // The stalls are in seconds, so 0.1 is the 100 ms target. One row over it fails the whole
        // run, whatever the other rows show.
        met = met && kept.enqueueStall < 0.1 && kept.restoreStall < 0.1;
    }
    if (g_results.perJobSeconds) {
        std::printf("queue overhead per job (decoding of a 0.1 s clip, %.2f ms, taken out)\n",
                    g_results.decodeSeconds * 1e3);
        std::printf("  per job           %7.2f ms\n", *g_results.perJobSeconds * 1e3);
    }
    if (g_results.mixSeconds) {
        const double megabytes = g_results.mixPeakBytes / (1024.0 * 1024.0);
        std::printf("mixdown of two one-hour 16 kHz tracks\n");
        std::printf("  mixDownRecording  %7.2f s\n", *g_results.mixSeconds);
        std::printf("  peak memory       %7.1f MB above the baseline (target: under 64)\n", megabytes);
        met = met && megabytes < 64;
    }
    // The ratio needs both benchmarks: 6 s against 8 s gives 0.75 and passes, while equal times
    // give 1 and miss the target.
    if (g_results.mixSeconds && g_results.amixSeconds) {
        const double ratio = *g_results.mixSeconds / *g_results.amixSeconds;
        std::printf("  ffmpeg amix       %7.2f s\n", *g_results.amixSeconds);
        std::printf("  time ratio        %7.2f (target: under 1)\n", ratio);
        met = met && ratio < 1;
    }
    return met ? 0 : 1;
}
