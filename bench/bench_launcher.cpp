// What a user waits for between a launch and the program, and what the development root's launcher adds:
//  - `scripts/devroot.sh desktop true`: entering the root, which every menu or login launch pays first;
//  - the menu entry's command to the program's tray icon (a watcher on a private session bus hears the item);
//  - `make run` with nothing to build to the program's first line, and its parts before the program: the set-up's
//    check and the build that finds nothing to do.
// The two launches of the program need an X display and this clone's release build in build/release:
//   scripts/devroot.sh run tests/harness/with-xvfb.sh build/release/bench/bench_launcher
// Inside a development root the launcher enters that root again, as a launch from the desktop enters it once.
#include "TrayWatcher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double quietLoad = 3;

struct Target
{
    const char *name;
    const char *what;
    double milliseconds;
};
const Target targets[] = {
    {"desktop", "devroot.sh desktop true", 200},
    {"tray", "menu entry's command to the tray icon", 2000},
    {"makeRun", "make run with nothing to build to the program's first line", 5000},
};

struct Figure
{
    std::vector<double> milliseconds;
    QByteArray load; // the load averages when the last run ended, as uptime prints them
};
std::map<std::string, Figure> figures;

QByteArray loadAverages()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return "?";
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.mid(0, 3).join(", ");
}

void record(const std::string &name, double milliseconds)
{
    figures[name].milliseconds.push_back(milliseconds);
    figures[name].load = loadAverages();
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

bool inDevelopmentRoot() { return QFile::exists(u"/.qelo-packages"_s); }

// Inside a development root the launcher is told to enter this root, as the session tests do.
QProcessEnvironment launcherEnvironment(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    if (inDevelopmentRoot()) {
        environment.insert(u"QELO_NATIVE"_s, u"0"_s);
        environment.insert(u"QELO_DEVROOT"_s, u"/"_s);
    }
    return environment;
}

// Whether the root the launcher would use has every package of this clone's list, so that its set-up has nothing
// to do (else it would install into the root). Its stamp lists the packages, or holds the hash of one list.
bool rootIsCurrent()
{
    QFile list(QStringLiteral(QELO_SOURCE_DIR "/scripts/packages.txt"));
    QFile stamp(inDevelopmentRoot() ? u"/.qelo-packages"_s : u"/var/cache/qelo/devroot/.qelo-packages"_s);
    if (!list.open(QIODevice::ReadOnly) || !stamp.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> packages;
    for (const QByteArray &line : list.readAll().split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            packages << line;
    }
    const QList<QByteArray> stamped = stamp.readAll().trimmed().split('\n');
    if (std::ranges::all_of(packages, [&](const QByteArray &package) { return stamped.contains(package.trimmed()); }))
        return true;
    std::ranges::sort(packages);
    return stamped.value(0) == QCryptographicHash::hash(packages.join('\n') + '\n', QCryptographicHash::Sha256).toHex();
}

// Runs the event loop until `done` holds or the time is up; answers whether it holds.
bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A user's desktop session for the program: a home that has been through the onboarding, a runtime folder, and
// a private session bus on which a tray watcher notes when each item registers. The display is the caller's.
class DesktopSession
{
public:
    DesktopSession()
    {
        QDir().mkpath(m_home.filePath(u".config/QELO"_s));
        QFile settings(m_home.filePath(u".config/QELO/QELO.json"_s));
        if (settings.open(QIODevice::WriteOnly))
            settings.write(R"({"hasCompletedOnboarding": true})");
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_busAddress = u"unix:path="_s + runtimeFolder() + u"/bus"_s;
        m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--address="_s + m_busAddress});
        if (!m_bus.waitForStarted()
            || !waitFor([&] { return QFile::exists(runtimeFolder() + u"/bus"_s); }, std::chrono::seconds(10))) {
            m_failure = "the session bus did not start";
            return;
        }
        m_connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_busAddress, u"launcher"_s));
        if (!m_connection->isConnected()
            || !m_connection->registerObject(u"/StatusNotifierWatcher"_s, &m_watcher,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)
            || !m_connection->registerService(u"org.kde.StatusNotifierWatcher"_s)) {
            m_failure = "the tray watcher could not be put on the session bus";
            return;
        }
        QObject::connect(&m_watcher, &TrayWatcher::itemRegistered, [this] { m_lastRegistration = Clock::now(); });
    }

    ~DesktopSession()
    {
        if (m_connection)
            m_connection->unregisterService(u"org.kde.StatusNotifierWatcher"_s);
        m_connection.reset();
        QDBusConnection::disconnectFromBus(u"launcher"_s);
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    // Empty when the session is ready, else what failed.
    const char *failure() const { return m_failure; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = launcherEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeFolder());
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
        for (const QString &variable :
             {u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s, u"XDG_STATE_HOME"_s, u"QT_QPA_PLATFORM"_s})
            environment.remove(variable);
        environment.insert(u"LANG"_s, u"en_US.UTF-8"_s);
        // No model hub on the network.
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.insert(u"QELO_TRACE_STARTUP"_s, u"1"_s);
        return environment;
    }

    QString home() const { return m_home.path(); }
    qsizetype itemCount() const { return m_watcher.items.size(); }
    Clock::time_point lastRegistration() const { return m_lastRegistration; }

    // Ends the program behind the newest tray item as the desktop does at logout, and waits for `launch`.
    bool quit(QProcess &launch)
    {
        const auto pid = m_connection->interface()->servicePid(m_watcher.items.constLast());
        if (pid.isValid())
            ::kill(pid_t(pid.value()), SIGTERM);
        if (!launch.waitForFinished(120000)) {
            launch.kill();
            launch.waitForFinished();
            return false;
        }
        return pid.isValid();
    }

private:
    QString runtimeFolder() const { return m_home.filePath(u"run"_s); }

    QTemporaryDir m_home;
    QProcess m_bus;
    QString m_busAddress;
    std::unique_ptr<QDBusConnection> m_connection;
    TrayWatcher m_watcher;
    Clock::time_point m_lastRegistration;
    const char *m_failure = nullptr;
};

void timeLauncher(benchmark::State &state, const std::string &name, const QStringList &arguments)
{
    for (auto _ : state) {
        QProcess launcher;
        launcher.setProcessEnvironment(launcherEnvironment());
        launcher.setWorkingDirectory(QStringLiteral(QELO_SOURCE_DIR));
        launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const auto start = Clock::now();
        launcher.start(QStringLiteral(QELO_SOURCE_DIR "/scripts/devroot.sh"), arguments);
        const bool finished = launcher.waitForFinished(120000);
        const double milliseconds = millisecondsSince(start);
        if (!finished || launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0) {
            state.SkipWithError("the launcher failed");
            return;
        }
        record(name, milliseconds);
        state.SetIterationTime(milliseconds / 1000);
    }
}

// Starts `command` in the session and times it to the program's tray icon; answers the time, or nothing with the
// reason in `state`. With `firstLine`, also the time to the program's first line.
std::optional<double> timeToTrayIcon(benchmark::State &state, DesktopSession &session, const QString &program,
                                     const QStringList &arguments, std::optional<double> *firstLine = nullptr)
{
    QProcess launch;
    launch.setProcessEnvironment(session.environment());
    launch.setWorkingDirectory(QStringLiteral(QELO_SOURCE_DIR));
    launch.setProcessChannelMode(QProcess::MergedChannels);
    std::optional<Clock::time_point> started;
    QByteArray said;
    QObject::connect(&launch, &QProcess::readyRead, [&] {
        while (launch.canReadLine()) {
            const QByteArray line = launch.readLine();
            said += line;
            if (!started && (line.startsWith("qelo: step") || line.startsWith("qelo: load")))
                started = Clock::now();
        }
    });
    const qsizetype known = session.itemCount();
    const auto start = Clock::now();
    launch.start(program, arguments);
    const bool shown = waitFor([&] { return session.itemCount() > known || launch.state() == QProcess::NotRunning; },
                               std::chrono::seconds(120))
                       && session.itemCount() > known;
    if (!shown) {
        launch.kill();
        launch.waitForFinished();
        std::fprintf(stderr, "%s", (said + launch.readAll()).constData());
        state.SkipWithError("the program showed no tray icon");
        return std::nullopt;
    }
    const double milliseconds = std::chrono::duration<double, std::milli>(session.lastRegistration() - start).count();
    if (firstLine && started)
        *firstLine = std::chrono::duration<double, std::milli>(*started - start).count();
    if (!session.quit(launch)) {
        state.SkipWithError("the program did not end when asked to quit");
        return std::nullopt;
    }
    return milliseconds;
}

bool hasDisplay(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display (tests/harness/with-xvfb.sh)");
        return false;
    }
    return true;
}

} // namespace

static void menuLaunch(benchmark::State &state)
{
    timeLauncher(state, "desktop", {u"desktop"_s, u"true"_s});
}
BENCHMARK(menuLaunch)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// The command line of the menu entry `make install-desktop` writes, started as the desktop starts it, to the
// program's tray icon. The user has started the program before (the first start makes the store).
static void menuEntryToTrayIcon(benchmark::State &state)
{
    if (!hasDisplay(state))
        return;
    DesktopSession session;
    if (session.failure()) {
        state.SkipWithError(session.failure());
        return;
    }
    QProcess install;
    install.setProcessEnvironment(session.environment());
    install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    install.start(QStringLiteral(QELO_SOURCE_DIR "/scripts/devroot.sh"),
                  {u"desktop"_s, QStringLiteral(QELO_BINARY), u"--install-desktop"_s});
    QFile entry(session.home() + u"/.local/share/applications/qelo.desktop"_s);
    if (!install.waitForFinished(120000) || install.exitCode() != 0 || !entry.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the menu entry could not be installed");
        return;
    }
    QString exec;
    for (const QByteArray &line : entry.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            exec = QString::fromUtf8(line.mid(5));
    }
    // The entry's quoting is the shell's for the characters it quotes.
    const QStringList command{u"-c"_s, u"exec "_s + exec};
    if (!timeToTrayIcon(state, session, u"sh"_s, command))
        return;
    for (auto _ : state) {
        const std::optional<double> milliseconds = timeToTrayIcon(state, session, u"sh"_s, command);
        if (!milliseconds)
            return;
        record("tray", *milliseconds);
        state.SetIterationTime(*milliseconds / 1000);
    }
}
BENCHMARK(menuEntryToTrayIcon)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// `make run` in this clone when nothing changed, to the program's first line (and on to its tray icon).
static void makeRunWithNothingToBuild(benchmark::State &state)
{
    if (!hasDisplay(state))
        return;
    if (QDir(QStringLiteral(QELO_BINARY_DIR)) != QDir(QStringLiteral(QELO_SOURCE_DIR "/build/release"))) {
        state.SkipWithError("make run builds build/release: run the benchmark built there");
        return;
    }
    if (!rootIsCurrent()) {
        state.SkipWithError("the root is not set up with this clone's package list");
        return;
    }
    DesktopSession session;
    if (session.failure()) {
        state.SkipWithError(session.failure());
        return;
    }
    const QStringList command{u"-C"_s, QStringLiteral(QELO_SOURCE_DIR), u"--no-print-directory"_s, u"run"_s};
    // The first run builds whatever was not built yet.
    if (!timeToTrayIcon(state, session, u"make"_s, command))
        return;
    for (auto _ : state) {
        std::optional<double> firstLine;
        const std::optional<double> tray = timeToTrayIcon(state, session, u"make"_s, command, &firstLine);
        if (!tray)
            return;
        if (!firstLine) {
            state.SkipWithError("the program printed no start-up trace");
            return;
        }
        record("makeRun", *firstLine);
        record("makeRunTray", *tray);
        state.SetIterationTime(*firstLine / 1000);
    }
}
BENCHMARK(makeRunWithNothingToBuild)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// `make run`'s steps before the launch: the set-up, which finds the root up to date, and the build.
static void setupWithNothingToDo(benchmark::State &state)
{
    if (!rootIsCurrent()) {
        state.SkipWithError("the root is not set up with this clone's package list");
        return;
    }
    timeLauncher(state, "setup", {u"setup"_s});
}
BENCHMARK(setupWithNothingToDo)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

static void buildWithNothingToDo(benchmark::State &state)
{
    timeLauncher(state, "build",
                 {u"run"_s, u"cmake"_s, u"--build"_s, QStringLiteral(QELO_BINARY_DIR), u"--target"_s, u"qelo"_s});
}
BENCHMARK(buildWithNothingToDo)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    bool missedWhenQuiet = false;
    const auto print = [](const char *what, const Figure &figure) {
        std::printf("%s: median %.0f ms, %.0f to %.0f ms over %zu runs (load average: %s)", what,
                    median(figure.milliseconds), std::ranges::min(figure.milliseconds),
                    std::ranges::max(figure.milliseconds), figure.milliseconds.size(), figure.load.constData());
    };
    for (const Target &target : targets) {
        const auto found = figures.find(target.name);
        if (found == figures.end()) {
            std::printf("%s: not measured\n", target.what);
            continue;
        }
        print(target.what, found->second);
        const bool met = median(found->second.milliseconds) <= target.milliseconds;
        const bool quiet = found->second.load.split(',').value(0).toDouble() < quietLoad;
        std::printf(" — target %.0f ms %s\n", target.milliseconds,
                    met ? "ok" : quiet ? "MISSED" : "missed (the targets hold below load 3)");
        missedWhenQuiet = missedWhenQuiet || (!met && quiet);
    }
    for (const auto &[name, what] : {std::pair{"makeRunTray", "make run with nothing to build to the tray icon"},
                                     std::pair{"setup", "make run's set-up check"},
                                     std::pair{"build", "make run's build that finds nothing to do"}}) {
        if (const auto found = figures.find(name); found != figures.end()) {
            print(what, found->second);
            std::printf("\n");
        }
    }
    return missedWhenQuiet ? 1 : 0;
}
