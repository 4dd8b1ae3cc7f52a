// Start-up of the real program: from starting the process to its main window's first paint, with every step the
// program traces on the way (QELO_TRACE_STARTUP) and the load average, and its resident memory then, with no speech
// or language model loaded; once for a new user and once for a user whose library holds a few years of dictation. The relaunch of a language switch is timed from the moment the running program is
// asked to quit to the first paint of the program that takes its place. The steps before "main" are the loading
// of the program and its libraries. Needs an X display, and a session bus as a desktop has (without one, the
// program's first bus connection spends tens of milliseconds looking for one): from the worktree, run
//   scripts/devroot.sh run dbus-run-session -- tests/harness/with-xvfb.sh build/release/bench/bench_startup
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/TranscriptSegment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr double targetMedianMilliseconds = 350;
constexpr double targetRelaunchMilliseconds = 700;
constexpr double targetResidentMiB = 150;

// By home: "new" or "library".
QMap<QByteArray, std::vector<double>> startMilliseconds;
std::vector<double> relaunchMilliseconds;
// Each traced step's time since the process started, and since the step before it, run by run, by home.
QMap<QByteArray, QMap<QByteArray, std::vector<double>>> stepMilliseconds;
QMap<QByteArray, QMap<QByteArray, std::vector<double>>> stepGapMilliseconds;
QList<QByteArray> stepOrder;
QMap<QByteArray, double> largestResidentMiB;

constexpr int libraryDictations = 6000;
constexpr int libraryMemos = 600;
constexpr int libraryMeetings = 150;

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files in /proc report no size, so they are read whole rather than up to a known end.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// A fresh user with onboarding done, so that each start is a first start of a set-up program.
QProcessEnvironment freshUser(const QTemporaryDir &home, const QByteArray &settingsJson = R"({"hasCompletedOnboarding": true})")
{
    QDir().mkpath(home.filePath(QStringLiteral("config/QELO")));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(home.filePath(QStringLiteral("config/QELO/QELO.json")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(settingsJson);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HF_ENDPOINT"), QStringLiteral("http://127.0.0.1:1"));
    environment.insert(QStringLiteral("QELO_TRACE_STARTUP"), QStringLiteral("1"));
    return environment;
}

// A store such as a few years of daily use leave: dictations, memos and hour-long meetings with their segments.
// Written once, then copied into each run's home.
QString libraryStore()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("QELO.store"));
    if (QFile::exists(path))
        return path;
    auto store = qelo::store::StoreContext::open(path);
    if (!store) {
        std::fprintf(stderr, "cannot write the library: %s\n", qPrintable(store.error().description));
        std::exit(1);
    }
    const QString sentence = QStringLiteral("Let's move the review to Thursday and send the draft to the team before noon. ");
    const auto add = [&](qelo::store::TranscriptKind kind, int count, int sentences) {
        for (int i = 0; i < count; ++i) {
            auto *transcript = new qelo::store::Transcript(kind, QStringLiteral("Recording %1").arg(i));
            transcript->setText(sentence.repeated(sentences));
            transcript->setRawText(transcript->text());
            if (kind == qelo::store::TranscriptKind::meeting) {
                QList<qelo::store::TranscriptSegment> segments;
                for (int s = 0; s < sentences; ++s)
                    segments << qelo::store::TranscriptSegment::make(s * 5.0, s * 5.0 + 4.5, sentence);
                transcript->setSegments(segments);
            }
            (*store)->insert(transcript);
        }
        if (!(*store)->save()) {
            std::fprintf(stderr, "cannot write the library\n");
            std::exit(1);
        }
    };
    add(qelo::store::TranscriptKind::dictation, libraryDictations, 2);
    add(qelo::store::TranscriptKind::memo, libraryMemos, 40);
    add(qelo::store::TranscriptKind::meeting, libraryMeetings, 700);
    return path;
}

QProcessEnvironment userWithLibrary(const QTemporaryDir &home)
{
    // A returning user's settings: the one-time tidying of old recordings' titles was done at an earlier start.
    QProcessEnvironment environment = freshUser(home, R"({"hasCompletedOnboarding": true, "clearedDateTitles": true})");
    QDir().mkpath(home.filePath(QStringLiteral("data/QELO")));
    QFile::copy(libraryStore(), home.filePath(QStringLiteral("data/QELO/QELO.store")));
    return environment;
}

struct Step
{
    QByteArray name;
    double milliseconds = 0;
};

// One trace line: "qelo: step <ms> <name>" or "qelo: first paint <ms>".
std::optional<Step> traceStep(const QByteArray &line)
{
    if (line.startsWith("qelo: step ")) {
        const QByteArray rest = line.mid(11);
        return Step{rest.mid(rest.indexOf(' ') + 1), rest.left(rest.indexOf(' ')).toDouble()};
    }
    if (line.startsWith("qelo: first paint "))
        return Step{"first paint", line.mid(18).toDouble()};
    return std::nullopt;
}

// Notes a run's steps: each one's time since the process started and since the step before it.
void noteSteps(const QByteArray &home, const QList<Step> &steps)
{
    double previous = 0;
    for (const Step &step : steps) {
        if (!stepOrder.contains(step.name))
            stepOrder.append(step.name);
        stepMilliseconds[home][step.name].push_back(step.milliseconds);
        stepGapMilliseconds[home][step.name].push_back(step.milliseconds - previous);
        previous = step.milliseconds;
    }
}

// Reads the program's trace until its first paint, adding its steps to `steps`. False when it never painted.
bool waitForFirstPaint(QProcess &program, QList<Step> *steps = nullptr)
{
    while (program.waitForReadyRead(20000) || program.canReadLine()) {
        while (program.canReadLine()) {
            const std::optional<Step> step = traceStep(program.readLine().trimmed());
            if (step && steps)
                steps->append(*step);
            if (step && step->name == "first paint")
                return true;
        }
    }
    return false;
}

// The steps the program traced after its first paint, up to now.
void readLaterSteps(QProcess &program, QList<Step> &steps)
{
    program.waitForReadyRead(0);
    while (program.canReadLine()) {
        if (const std::optional<Step> step = traceStep(program.readLine().trimmed()))
            steps.append(*step);
    }
}

void end(QProcess &program)
{
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
}

} // namespace

static void startToFirstPaint(benchmark::State &state, const QByteArray &homeKind)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(homeKind == "library" ? userWithLibrary(home) : freshUser(home));
        program.setReadChannel(QProcess::StandardError);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        program.start(QStringLiteral(QELO_BINARY), {});
        QList<Step> steps;
        const bool painted = waitForFirstPaint(program, &steps);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the main window never painted");
        startMilliseconds[homeKind].push_back(milliseconds);
        // Memory once the start-up work that follows the first paint (the model scans, the tray) has settled.
        QThread::sleep(std::chrono::seconds(1));
        largestResidentMiB[homeKind] = std::max(largestResidentMiB[homeKind], residentMiB(program.processId()));
        readLaterSteps(program, steps);
        noteSteps(homeKind, steps);
        end(program);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(startToFirstPaint, newUser, QByteArray("new"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseRealTime();
BENCHMARK_CAPTURE(startToFirstPaint, userWithLibrary, QByteArray("library"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseRealTime();

// The language switch: the running program starts its successor and quits; the successor waits for it to end.
static void relaunchToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        const QProcessEnvironment environment = freshUser(home);
        QProcess running;
        running.setProcessEnvironment(environment);
        running.setReadChannel(QProcess::StandardError);
        running.start(QStringLiteral(QELO_BINARY), {});
        if (!waitForFirstPaint(running)) {
            state.SkipWithError("the first program never painted");
            return;
        }
        QProcess successor;
        successor.setProcessEnvironment(environment);
        successor.setReadChannel(QProcess::StandardError);
        successor.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--relaunched")});
        successor.waitForStarted();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        running.terminate();
        const bool painted = waitForFirstPaint(successor);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the relaunched program never painted");
        relaunchMilliseconds.push_back(milliseconds);
        running.waitForFinished(10000);
        end(successor);
        state.ResumeTiming();
    }
}
BENCHMARK(relaunchToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::printf("a library home holds %d dictations, %d memos and %d meetings\n", libraryDictations, libraryMemos,
                libraryMeetings);
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display (tests/harness/with-xvfb.sh)\n");
        return 1;
    }
    const double loadBefore = loadAverage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double loadAfter = loadAverage();

    for (const QByteArray &homeKind : stepMilliseconds.keys()) {
        std::printf("steps of a start, %s home, medians over the runs (ms):\n  %-28s %10s %10s\n",
                    homeKind.constData(), "step", "since start", "since last");
        for (const QByteArray &step : std::as_const(stepOrder)) {
            if (stepMilliseconds[homeKind].contains(step))
                std::printf("  %-28s %10.1f %10.1f\n", step.constData(), median(stepMilliseconds[homeKind][step]),
                            median(stepGapMilliseconds[homeKind][step]));
        }
    }
    std::printf("load average %.2f before, %.2f after (the targets hold below 3)\n", loadBefore, loadAfter);
    // A case left out by --benchmark_filter is neither met nor missed.
    bool met = true;
    for (const QByteArray &homeKind : startMilliseconds.keys()) {
        const std::vector<double> &runs = startMilliseconds[homeKind];
        const double start = median(runs);
        const bool fast = start <= targetMedianMilliseconds;
        const bool small = largestResidentMiB[homeKind] < targetResidentMiB;
        std::printf("start to first painted main window, %s home: median %.0f ms, slowest %.0f ms over %zu runs "
                    "(target: median up to %.0f ms) %s\n",
                    homeKind.constData(), start, std::ranges::max(runs), runs.size(), targetMedianMilliseconds,
                    fast ? "ok" : "MISSED");
        std::printf("resident memory with no model loaded, %s home: %.0f MB (target under %.0f MB) %s\n",
                    homeKind.constData(), largestResidentMiB[homeKind], targetResidentMiB, small ? "ok" : "MISSED");
        met = met && fast && small;
    }
    if (!relaunchMilliseconds.empty()) {
        const double relaunch = median(relaunchMilliseconds);
        const bool relaunchFast = relaunch <= targetRelaunchMilliseconds;
        std::printf("language switch, quit to the successor's first paint: median %.0f ms over %zu runs (target up to "
                    "%.0f ms) %s\n",
                    relaunch, relaunchMilliseconds.size(), targetRelaunchMilliseconds, relaunchFast ? "ok" : "MISSED");
        met = met && relaunchFast;
    }
    return met ? 0 : 1;
}
