#include "program/DictationCommand.h"

#include "program/SingleInstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qelo::program {

namespace {

constexpr std::chrono::milliseconds answerTimeout{3000};
constexpr std::chrono::milliseconds retryInterval{10};

QString actionOf(const QString &message)
{
    return message.section(u' ', 1);
}

// Starts the program in a session of its own, so that it outlives the command and the terminal it ran in, with
// nothing to read. Answers its process id, or -1.
pid_t startInBackground(const QString &program, const QString &action)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray option(backgroundDictationOption);
    const QByteArray actionBytes = action.toUtf8();
    char *const arguments[] = {const_cast<char *>(path.constData()), const_cast<char *>(option.constData()),
                               const_cast<char *>(actionBytes.constData()), nullptr};
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.constData(), &files, &attributes, arguments, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

} // namespace

std::expected<std::optional<QString>, QString> dictationMessage(const QStringList &arguments, const char *option)
{
    const qsizetype at = arguments.indexOf(QLatin1StringView(option));
    if (at < 0)
        return std::nullopt;
    const QString action = arguments.value(at + 1);
    if (action == u"toggle" || action == u"start" || action == u"stop")
        return QStringLiteral("dictation ") + action;
    return std::unexpected(QStringLiteral("usage: qelo --dictation toggle|start|stop"));
}

std::optional<dictation::DictationController::Command> dictationCommand(const QString &message)
{
    if (message == u"dictation toggle")
        return dictation::DictationController::Command::toggle;
    if (message == u"dictation start")
        return dictation::DictationController::Command::start;
    if (message == u"dictation stop")
        return dictation::DictationController::Command::stop;
    return std::nullopt;
}

int sendDictationCommand(const QString &message, const QString &socketPath, const QString &program)
{
    const auto unreachable = [] {
        std::fputs("qelo: QELO is running but does not answer; end it before giving it commands.\n", stderr);
        return EXIT_FAILURE;
    };
    // Commands that find no program take turns: the first starts it, the later ones hand their message to it.
    QString startingPath = socketPath;
    if (startingPath.endsWith(u".socket"))
        startingPath.chop(7);
    QLockFile starting(startingPath + u".starting.lock");
    starting.setStaleLockTime(0);

    QDeadlineTimer deadline(startingProgramWait);
    while (true) {
        switch (SingleInstance::deliver(socketPath, message, answerTimeout)) {
        case SingleInstance::Delivery::delivered: return EXIT_SUCCESS;
        case SingleInstance::Delivery::noAnswer: return unreachable();
        case SingleInstance::Delivery::notListening: break;
        }
        if (deadline.hasExpired())
            return unreachable();
        // A program that holds the lock is starting (it listens soon) or ending.
        if (SingleInstance::isHeld(socketPath)) {
            QThread::sleep(retryInterval);
            continue;
        }
        if (!starting.isLocked() && !starting.tryLock(int(deadline.remainingTime())))
            continue;
        // Another command may have started the program while this one waited for its turn.
        if (SingleInstance::isHeld(socketPath))
            continue;
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            std::fputs("qelo: QELO is not running, and this session has no display to start it on.\n", stderr);
            return EXIT_FAILURE;
        }
        const pid_t pid = startInBackground(program, actionOf(message));
        if (pid < 0) {
            std::fprintf(stderr, "qelo: could not start %s\n", qPrintable(program));
            return EXIT_FAILURE;
        }
        // The turn passes on once the program holds its lock (or has ended), so that a command right behind
        // this one (the release of a held key) finds it.
        while (!deadline.hasExpired() && !SingleInstance::isHeld(socketPath)) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            QThread::sleep(retryInterval);
        }
        return EXIT_SUCCESS;
    }
}

} // namespace qelo::program
