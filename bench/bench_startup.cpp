// Start-up of the real program: from starting the process to its main window's first paint, with every step the
// program traces on the way (QELO_TRACE_STARTUP) and the load average, and its resident memory then, with no speech
// or language model loaded. The relaunch of a language switch is timed from the moment the running program is
// asked to quit to the first paint of the program that takes its place. The steps before "main" are the loading
// of the program and its libraries. Needs an X display, and a session bus as a desktop has (without one, the
// program's first bus connection spends tens of milliseconds looking for one): from the worktree, run
//   scripts/devroot.sh run dbus-run-session -- tests/harness/with-xvfb.sh build/release/bench/bench_startup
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

std::vector<double> startMilliseconds;
std::vector<double> relaunchMilliseconds;
// Each traced step's time since the process started, and since the step before it, run by run.
QMap<QByteArray, std::vector<double>> stepMilliseconds;
QMap<QByteArray, std::vector<double>> stepGapMilliseconds;
QList<QByteArray> stepOrder;
double largestResidentMiB = 0;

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
QProcessEnvironment freshUser(const QTemporaryDir &home)
{
    QDir().mkpath(home.filePath(QStringLiteral("config/QELO")));
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile settings(home.filePath(QStringLiteral("config/QELO/QELO.json")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(R"({"hasCompletedOnboarding": true})");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HF_ENDPOINT"), QStringLiteral("http://127.0.0.1:1"));
    environment.insert(QStringLiteral("QELO_TRACE_STARTUP"), QStringLiteral("1"));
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
void noteSteps(const QList<Step> &steps)
{
    double previous = 0;
    for (const Step &step : steps) {
        if (!stepOrder.contains(step.name))
            stepOrder.append(step.name);
        stepMilliseconds[step.name].push_back(step.milliseconds);
        stepGapMilliseconds[step.name].push_back(step.milliseconds - previous);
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

static void startToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        QProcess program;
        program.setProcessEnvironment(freshUser(home));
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
        startMilliseconds.push_back(milliseconds);
        // Memory once the start-up work that follows the first paint (the model scans, the tray) has settled.
        QThread::sleep(std::chrono::seconds(1));
        largestResidentMiB = std::max(largestResidentMiB, residentMiB(program.processId()));
        readLaterSteps(program, steps);
        noteSteps(steps);
        end(program);
        state.ResumeTiming();
    }
}
BENCHMARK(startToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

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
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display (tests/harness/with-xvfb.sh)\n");
        return 1;
    }
    const double loadBefore = loadAverage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double loadAfter = loadAverage();

    if (!stepOrder.isEmpty()) {
        std::printf("steps of a start, medians over the runs (ms):\n  %-28s %10s %10s\n", "step", "since start",
                    "since last");
        for (const QByteArray &step : std::as_const(stepOrder))
            std::printf("  %-28s %10.1f %10.1f\n", step.constData(), median(stepMilliseconds.value(step)),
                        median(stepGapMilliseconds.value(step)));
    }
    std::printf("load average %.2f before, %.2f after (the targets hold below 3)\n", loadBefore, loadAfter);
    // A case left out by --benchmark_filter is neither met nor missed.
    bool met = true;
    if (!startMilliseconds.empty()) {
        const double start = median(startMilliseconds);
        const bool fast = start <= targetMedianMilliseconds;
        const bool small = largestResidentMiB < targetResidentMiB;
        std::printf("start to first painted main window: median %.0f ms, slowest %.0f ms over %zu runs (target: median "
                    "up to %.0f ms) %s\n",
                    start, std::ranges::max(startMilliseconds), startMilliseconds.size(), targetMedianMilliseconds,
                    fast ? "ok" : "MISSED");
        std::printf("resident memory with no model loaded: %.0f MB (target under %.0f MB) %s\n", largestResidentMiB,
                    targetResidentMiB, small ? "ok" : "MISSED");
        met = fast && small;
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
