#include "front/DictationCommand.h"

#include "front/Locations.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qelo::front {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds answerTimeout{3000};
constexpr std::chrono::milliseconds retryInterval{10};

// A file descriptor, closed when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int fd() const { return m_fd; }

    // Waits until the descriptor is ready for `events`; false when the time ran out first.
    bool wait(short events, Clock::time_point deadline) const
    {
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd entry{m_fd, events, 0};
            const int ready = ::poll(&entry, 1, int(std::clamp<long long>(left, 0, INT_MAX)));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

private:
    int m_fd;
};

bool hasDisplay()
{
    const auto set = [](const char *name) {
        const char *value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// Starts the program in a session of its own, so that it outlives the command and the terminal it ran in, with
// nothing to read. Answers its process id, or -1.
pid_t startInBackground(const std::string &program, const std::string &action)
{
    std::string path = program;
    std::string option = backgroundDictationOption;
    std::string actionText = action;
    char *const arguments[] = {path.data(), option.data(), actionText.data(), nullptr};
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &files, &attributes, arguments, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Takes the turn to start the program (a lock the system lets go of when this process ends), waiting for it
// until `deadline`.
bool takeStartingTurn(const Descriptor &turn, Clock::time_point deadline)
{
    while (::flock(turn.fd(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(retryInterval);
    }
    return true;
}

} // namespace

std::optional<std::string> dictationMessageFor(std::string_view action)
{
    if (action == "toggle" || action == "start" || action == "stop")
        return "dictation " + std::string(action);
    return std::nullopt;
}

Delivery deliver(const std::string &socketPath, std::string_view message, std::chrono::milliseconds timeout)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return Delivery::notListening;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd() < 0)
        return Delivery::notListening;

    // A listener whose queue is full takes the connection once it has room, within the time.
    auto deadline = Clock::now() + timeout;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return Delivery::notListening;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!socket.wait(POLLOUT, deadline)
            || ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Delivery::notListening;
    }

    std::string line(message);
    std::ranges::replace(line, '\n', ' ');
    line += '\n';
    deadline = Clock::now() + timeout;
    for (size_t sent = 0; sent < line.size();) {
        const ssize_t written = ::send(socket.fd(), line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += size_t(written);
        } else if (written < 0 && errno == EAGAIN) {
            if (!socket.wait(POLLOUT, deadline))
                return Delivery::noAnswer;
        } else if (written < 0 && errno != EINTR) {
            return Delivery::notListening;
        }
    }

    // The running program answers once it has taken the message. A socket closed without an answer belongs
    // to a program that is ending; silence means it is stopped or stuck.
    deadline = Clock::now() + timeout;
    std::string received;
    while (received.find('\n') == std::string::npos) {
        char buffer[64];
        const ssize_t count = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (count > 0) {
            received.append(buffer, size_t(count));
        } else if (count == 0) {
            return Delivery::notListening;
        } else if (errno == EAGAIN) {
            if (!socket.wait(POLLIN, deadline))
                return Delivery::noAnswer;
        } else if (errno != EINTR) {
            return Delivery::notListening;
        }
    }
    return received.substr(0, received.find('\n') + 1) == deliveredAnswer ? Delivery::delivered : Delivery::noAnswer;
}

bool lockIsHeld(const std::string &socketPath)
{
    // The program holds an exclusive flock() on its lock file for as long as it lives, taken before it writes
    // its process id into the file; the system lets go of it when the program ends. A file without its first
    // line is a lock being taken. Asking for a shared lock only tells which: it is given back at once.
    const std::string path = lockPathFor(socketPath);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
        return false;
    char text[32] = {};
    const ssize_t count = ::read(file.fd(), text, sizeof(text) - 1);
    if (count <= 0 || !std::memchr(text, '\n', size_t(count)))
        return true;
    return ::flock(file.fd(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

int sendDictationCommand(std::string_view message, const std::string &socketPath, const std::string &program)
{
    const auto unreachable = [] {
        std::fputs("qelo: QELO is running but does not answer; end it before giving it commands.\n", stderr);
        return EXIT_FAILURE;
    };
    const std::string action(message.substr(message.find(' ') + 1));
    // Commands that find no program take turns: the first starts it, the later ones hand their message to it.
    std::optional<Descriptor> turn;
    bool hasTurn = false;

    const auto deadline = Clock::now() + startingProgramWait;
    while (true) {
        switch (deliver(socketPath, message, answerTimeout)) {
        case Delivery::delivered: return EXIT_SUCCESS;
        case Delivery::noAnswer: return unreachable();
        case Delivery::notListening: break;
        }
        if (Clock::now() >= deadline)
            return unreachable();
        // A program that holds the lock is starting (it listens soon) or ending.
        if (lockIsHeld(socketPath)) {
            std::this_thread::sleep_for(retryInterval);
            continue;
        }
        if (!hasTurn) {
            const std::string turnPath = startingLockPathFor(socketPath);
            turn.emplace(::open(turnPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            if (turn->fd() < 0) {
                std::fprintf(stderr, "qelo: could not open %s: %s\n", turnPath.c_str(), std::strerror(errno));
                return EXIT_FAILURE;
            }
            hasTurn = takeStartingTurn(*turn, deadline);
            // Another command may have started the program while this one waited for its turn.
            continue;
        }
        if (!hasDisplay()) {
            std::fputs("qelo: QELO is not running, and this session has no display to start it on.\n", stderr);
            return EXIT_FAILURE;
        }
        const pid_t pid = startInBackground(program, action);
        if (pid < 0) {
            std::fprintf(stderr, "qelo: could not start %s\n", program.c_str());
            return EXIT_FAILURE;
        }
        // The turn passes on once the program holds its lock (or has ended), so that a command right behind
        // this one (the release of a held key) finds it.
        while (Clock::now() < deadline && !lockIsHeld(socketPath)) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                break;
            std::this_thread::sleep_for(retryInterval);
        }
        return EXIT_SUCCESS;
    }
}

std::optional<int> runDictationCommand(int argc, const char *const *argv, const std::string &program)
{
    const auto end = argv + argc;
    const auto option = std::find_if(argv + std::min(argc, 1), end, [](const char *argument) {
        return std::string_view(argument) == dictationOption;
    });
    if (option == end)
        return std::nullopt;
    const std::optional<std::string> message = dictationMessageFor(option + 1 != end ? *(option + 1) : "");
    if (!message) {
        std::fprintf(stderr, "%s\n", dictationUsage);
        return 2;
    }
    return sendDictationCommand(*message, socketPathFor(dataFolder()), program);
}

} // namespace qelo::front
