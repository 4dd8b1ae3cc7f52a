// A dictation command's road: from starting `qelo --dictation start` to the running program's recording start,
// with the speech model loaded (random weights, served by a hub on this machine and downloaded the way the program
// downloads it). Needs an X display and a sound server: from the worktree, run
//   scripts/devroot.sh run dbus-run-session -- tests/harness/with-xvfb.sh tests/harness/with-pulseaudio.sh \
//       build/release/bench/bench_command
#include "HubModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr double targetMilliseconds = 50;
const QString model = QStringLiteral("large-v3-turbo-q5_0");

// One entry for each start that reached a recording, kept outside the benchmark library so that
// main can sort them and take percentiles.
std::vector<double> milliseconds;

double loadAverage()
{
    double load = 0;
    return getloadavg(&load, 1) == 1 ? load : -1;
}

// The running program, with a user of its own whose settings name the model; says what it does on its error
// stream.
struct RunningProgram
{
    // Members are destroyed in reverse order, so the process object goes before the folders its
    // program works in are removed.
    QTemporaryDir home;
    QTemporaryDir fixtures;
    LoopbackHub hub;
    QProcessEnvironment environment;
    QProcess program;
    QString output;

    QString dataHome() const { return home.filePath(QStringLiteral("data")); }

    // Answers what went wrong, or an empty text once the model is ready.
    QString start()
    {
        // The model goes into the same data folder the program is given below, so it must be there
        // before the program starts.
        const QString failure =
            hubmodel::download(hub, model, fixtures.filePath(QStringLiteral("ggml-random.bin")), dataHome());
        if (!failure.isEmpty())
            return failure;
        QDir().mkpath(home.filePath(QStringLiteral("config/QELO")));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        // The XDG rules want the runtime folder open to its owner only, mode 0700.
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile settings(home.filePath(QStringLiteral("config/QELO/QELO.json")));
        if (!settings.open(QIODevice::WriteOnly))
            return QStringLiteral("could not write the settings");
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("hasCompletedOnboarding"), true},
                                                 {QStringLiteral("whisperModel"), model},
                                                 {QStringLiteral("soundStyle"), QStringLiteral("off")}})
                           .toJson());
        // Flushes the settings to disk before the program is started to read them.
        settings.close();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HF_ENDPOINT"), QStringLiteral("http://127.0.0.1:1"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qelo.services.debug=true"));
        program.setProcessEnvironment(environment);
        // canReadLine() and readLine() look at the current read channel, which would otherwise be
        // standard output.
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(QELO_BINARY), {});
        if (!waitForLine(QStringLiteral("speech model ready"), 60000))
            return QStringLiteral("the speech model never became ready:\n") + output;
        return {};
    }

    // Reads the log forward and uses up what it reads: a line passed over here is not found by a
    // later call, while lines after the match stay for the next one. Callers must therefore wait
    // for lines in the order the program writes them.
    bool waitForLine(const QString &text, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            while (program.canReadLine()) {
                const QString line = QString::fromUtf8(program.readLine());
                output += line;
                if (line.contains(text))
                    return true;
            }
            // Also takes in the process's output, as no event loop runs here; the short wait lets
            // the loop look at the deadline again.
            program.waitForReadyRead(50);
        }
        return false;
    }

    // Runs the same binary in the same environment, so that it shares the runtime folder with the
    // running program. It returns once the process has started, not ended; the caller owns
    // `process` and must keep it alive, since destroying a QProcess kills what it still runs.
    bool command(const QString &action, QProcess &process)
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(QELO_BINARY), {QStringLiteral("--dictation"), action});
        return process.waitForStarted();
    }

    // Asks the program to end and gives it 20 seconds before killing it.
    ~RunningProgram()
    {
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
    }
};

// Empty until the benchmark first needs the program, so a run that filters the benchmark out
// downloads and starts nothing.
std::optional<RunningProgram> running;

} // namespace

static void commandToRecording(benchmark::State &state)
{
    if (!running) {
        running.emplace();
        if (const QString failure = running->start(); !failure.isEmpty()) {
            state.SkipWithError(failure.toStdString());
            return;
        }
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the process is created, so the figure covers launching the command, its
        // message to the program and the program's log line reaching this process.
        timer.start();
        QProcess start;
        if (!running->command(QStringLiteral("start"), start)
            || !running->waitForLine(QStringLiteral("dictation recording"), 30000)) {
            state.SkipWithError("the recording never started");
            return;
        }
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        // The library takes seconds: 42 ms is passed on as 0.042.
        state.SetIterationTime(elapsed / 1000);
        milliseconds.push_back(elapsed);

        // A recording this short is dropped, and the program is idle again.
        QProcess stop;
        // The start command has to be over before the stop command is sent. This and the stop
        // itself lie outside the time measured.
        start.waitForFinished(30000);
        // Waiting for idle lets the next round begin from rest, with this round's log lines
        // already used up.
        if (!running->command(QStringLiteral("stop"), stop) || !running->waitForLine(QStringLiteral("dictation idle"), 30000)
            || !stop.waitForFinished(30000)) {
            state.SkipWithError("the recording never stopped");
            return;
        }
    }
}
// Manual time keeps the stopping half of each round out of the library's figures too.
BENCHMARK(commandToRecording)->Unit(benchmark::kMillisecond)->Iterations(50)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (!qEnvironmentVariableIsSet("DISPLAY") || !qEnvironmentVariableIsSet("PULSE_SERVER")) {
        std::fprintf(stderr, "bench_command needs an X display and a sound server "
                             "(tests/harness/with-xvfb.sh tests/harness/with-pulseaudio.sh)\n");
        return 1;
    }
    const double loadBefore = loadAverage();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends the program while the application object still exists, rather than when statics are
    // destroyed after main.
    running.reset();
    // Nothing was measured, as when the first start failed; percentile() also needs at least one
    // entry, because size() - 1 would wrap around.
    if (milliseconds.empty())
        return 1;

    std::ranges::sort(milliseconds);
    // Picks an entry of the sorted list without interpolating: of 50 runs, 0.5 gives index 25 and
    // 0.95 gives 47 (47.5 cut down). The minimum keeps a fraction of 1 inside the list.
    const auto percentile = [](double fraction) {
        return milliseconds[std::min(milliseconds.size() - 1, size_t(fraction * double(milliseconds.size())))];
    };
    const double p50 = percentile(0.5);
    std::printf("qelo --dictation start to the recording: p50 %.1f ms, p95 %.1f ms over %zu runs, load %.1f to %.1f "
                "(goal on a quiet machine: p50 %.0f ms) %s\n",
                p50, percentile(0.95), milliseconds.size(), loadBefore, loadAverage(), targetMilliseconds,
                p50 <= targetMilliseconds ? "ok" : "MISSED");
    return p50 <= targetMilliseconds ? 0 : 1;
}
