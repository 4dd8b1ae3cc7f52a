// What the development root's launcher adds before the program's own start: a menu launch runs
// `scripts/devroot.sh desktop PROGRAM`, and `make run` with nothing to build runs the set-up check, the build
// through `scripts/devroot.sh run`, then the launch. Each is timed here with `true` in place of the program.
// Inside a development root the launcher enters that root again, as a launch from the desktop enters it once.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double launchTargetMilliseconds = 200;
constexpr double makeRunTargetMilliseconds = 5000;
constexpr double quietLoad = 3;

std::map<std::string, std::vector<double>> timings;

QProcessEnvironment launcherEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (QFile::exists(QStringLiteral("/.qelo-packages"))) {
        environment.insert(QStringLiteral("QELO_NATIVE"), QStringLiteral("0"));
        environment.insert(QStringLiteral("QELO_DEVROOT"), QStringLiteral("/"));
    }
    return environment;
}

// Whether the root the launcher would use is set up with this clone's package list, so that its set-up has
// nothing to do (else it would install into the root).
bool rootIsCurrent()
{
    QFile list(QStringLiteral(QELO_SOURCE_DIR "/scripts/packages.txt"));
    const QString stampPath = QFile::exists(QStringLiteral("/.qelo-packages"))
                                  ? QStringLiteral("/.qelo-packages")
                                  : QStringLiteral("/var/cache/qelo/devroot/.qelo-packages");
    QFile stamp(stampPath);
    if (!list.open(QIODevice::ReadOnly) || !stamp.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> packages;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            packages << line;
    }
    std::ranges::sort(packages);
    const QByteArray hash = QCryptographicHash::hash(packages.join('\n') + '\n', QCryptographicHash::Sha256).toHex();
    return stamp.readAll().trimmed() == hash;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void timeLauncher(benchmark::State &state, const std::string &name, const QStringList &arguments)
{
    for (auto _ : state) {
        QProcess launcher;
        launcher.setProcessEnvironment(launcherEnvironment());
        launcher.setWorkingDirectory(QStringLiteral(QELO_SOURCE_DIR));
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = std::chrono::steady_clock::now();
        launcher.start(QStringLiteral(QELO_SOURCE_DIR "/scripts/devroot.sh"), arguments);
        const bool finished = launcher.waitForFinished(120000);
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!finished || launcher.exitCode() != 0) {
            state.SkipWithError("the launcher failed");
            return;
        }
        timings[name].push_back(milliseconds);
        state.SetIterationTime(milliseconds / 1000);
    }
}

} // namespace

static void menuLaunch(benchmark::State &state)
{
    timeLauncher(state, "desktop", {QStringLiteral("desktop"), QStringLiteral("true")});
}
BENCHMARK(menuLaunch)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// `make run`'s first step: the set-up, which finds the root up to date.
static void setupWithNothingToDo(benchmark::State &state)
{
    if (!rootIsCurrent()) {
        state.SkipWithError("the root is not set up with this clone's package list");
        return;
    }
    timeLauncher(state, "setup", {QStringLiteral("setup")});
}
BENCHMARK(setupWithNothingToDo)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// What `make run` does before the program when nothing changed: its build step finds nothing to do.
static void buildWithNothingToDo(benchmark::State &state)
{
    timeLauncher(state, "build",
                 {QStringLiteral("run"), QStringLiteral("cmake"), QStringLiteral("--build"),
                  QStringLiteral(QELO_BINARY_DIR), QStringLiteral("--target"), QStringLiteral("qelo")});
}
BENCHMARK(buildWithNothingToDo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double load = loadAverage();
    const double launch = median(timings["desktop"]);
    // The set-up, the build that finds nothing to do (configuring only when the build folder is new), the launch.
    const double makeRun = median(timings["setup"]) + median(timings["build"]) + launch;
    const bool fastLaunch = launch <= launchTargetMilliseconds;
    const bool fastMakeRun = makeRun <= makeRunTargetMilliseconds;
    std::printf("load average %.1f%s\n", load, load < quietLoad ? "" : " (the targets hold below load 3)");
    std::printf("devroot.sh desktop true: median %.0f ms (target %.0f ms) %s\n", launch, launchTargetMilliseconds,
                fastLaunch ? "ok" : "MISSED");
    std::printf("make run with nothing to build, before the program: about %.0f ms (target %.0f ms) %s\n", makeRun,
                makeRunTargetMilliseconds, fastMakeRun ? "ok" : "MISSED");
    return (fastLaunch && fastMakeRun) || load >= quietLoad ? 0 : 1;
}
