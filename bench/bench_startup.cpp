// Start-up of the real program: from starting the process to its main window's first paint, and its resident
// memory then, with no speech or language model loaded. Needs an X display: run it as
//   tests/harness/with-xvfb.sh build/release/bench/bench_startup
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr double targetMilliseconds = 1000;
constexpr double targetResidentMiB = 150;

double slowestMilliseconds = 0;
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
        bool painted = false;
        while (!painted && program.waitForReadyRead(10000)) {
            while (!painted && program.canReadLine())
                painted = program.readLine().startsWith("qelo: first paint");
        }
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        if (!painted)
            state.SkipWithError("the main window never painted");
        slowestMilliseconds = std::max(slowestMilliseconds, milliseconds);
        // Memory once the start-up work that follows the first paint (the model scans, the tray) has settled.
        QThread::sleep(std::chrono::seconds(1));
        largestResidentMiB = std::max(largestResidentMiB, residentMiB(program.processId()));
        program.terminate();
        program.waitForFinished(10000);
        state.ResumeTiming();
    }
}
BENCHMARK(startToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!qEnvironmentVariableIsSet("DISPLAY")) {
        std::fprintf(stderr, "bench_startup needs an X display (tests/harness/with-xvfb.sh)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const bool fast = slowestMilliseconds < targetMilliseconds;
    const bool small = largestResidentMiB < targetResidentMiB;
    std::printf("start to first painted main window: slowest %.0f ms (target under %.0f ms) %s\n",
                slowestMilliseconds, targetMilliseconds, fast ? "ok" : "MISSED");
    std::printf("resident memory with no model loaded: %.0f MB (target under %.0f MB) %s\n", largestResidentMiB,
                targetResidentMiB, small ? "ok" : "MISSED");
    return fast && small ? 0 : 1;
}
