#include "program/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qelo::program {

namespace {

constexpr int answerTimeoutMs = 3000;
constexpr int retryIntervalMs = 20;
constexpr QByteArrayView answer = "ok\n";

QString lockPathOf(const QString &socketPath)
{
    QString path = socketPath;
    if (path.endsWith(u".socket"))
        path.chop(7);
    return path + u".lock";
}

} // namespace

QString SingleInstance::socketPathFor(const QString &dataFolder)
{
    // The user's runtime folder when the session has one, else the shared temporary folder (the socket itself
    // only lets its owner in). Named after the data folder, so each set of files has one program of its own.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    const QByteArray key = QCryptographicHash::hash(QDir(dataFolder).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha1).toHex().left(12);
    return QDir(folder).filePath(QStringLiteral("QELO-%1.socket").arg(QString::fromLatin1(key)));
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_lock(lockPathOf(m_socketPath))
{
    // Held for the life of the process, however long: only a lock whose process has ended is taken over.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QString message = QString::fromUtf8(socket->readLine()).chopped(1);
                    socket->write(answer.data(), answer.size());
                    socket->flush();
                    emit messageReceived(message);
                }
            });
        }
    });
}

QString SingleInstance::lockPath() const
{
    return lockPathOf(m_socketPath);
}

SingleInstance::Start SingleInstance::start(const QString &message)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (m_lock.isLocked() || m_lock.tryLock(0))
            return listen();
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_error = tr("無法建立鎖定檔「%1」。").arg(lockPath());
            return Start::failed;
        }
        switch (deliver(m_socketPath, message, std::chrono::milliseconds(answerTimeoutMs))) {
        case Delivery::delivered: return Start::handedOver;
        case Delivery::noAnswer: return Start::unreachable;
        case Delivery::notListening: break;
        }
        // The lock's holder is not listening (yet, or any more): it is starting, ending or stopped.
        if (waited.elapsed() >= answerTimeoutMs)
            return Start::unreachable;
        QThread::msleep(retryIntervalMs);
    }
}

SingleInstance::Start SingleInstance::listen()
{
    if (m_server.isListening())
        return Start::running;
    // Only the holder of the lock gets here, so a socket at the path was left by a program that has ended.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath)) {
        m_error = tr("無法在「%1」接聽其他啟動的要求：%2").arg(m_socketPath, m_server.errorString());
        return Start::failed;
    }
    return Start::running;
}

namespace {

// A connected local socket, closed when it goes.
class SocketHandle
{
public:
    SocketHandle()
        : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
    }
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;

    int fd() const { return m_fd; }

    // Waits until the socket is ready for `events`; false when the time ran out first.
    bool wait(short events, const QDeadlineTimer &deadline) const
    {
        while (true) {
            pollfd entry{m_fd, events, 0};
            const int ready = ::poll(&entry, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
            if (ready > 0)
                return true;
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

private:
    int m_fd;
};

} // namespace

SingleInstance::Delivery SingleInstance::deliver(const QString &socketPath, const QString &message,
                                                 std::chrono::milliseconds timeout)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return Delivery::notListening;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const SocketHandle socket;
    if (socket.fd() < 0)
        return Delivery::notListening;

    // A listener whose queue is full takes the connection once it has room, within the time.
    QDeadlineTimer deadline(timeout);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return Delivery::notListening;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!socket.wait(POLLOUT, deadline)
            || ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return Delivery::notListening;
    }

    QByteArray line = message.toUtf8();
    line.replace('\n', ' ');
    line += '\n';
    deadline.setRemainingTime(timeout);
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t written = ::send(socket.fd(), line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
        } else if (written < 0 && errno == EAGAIN) {
            if (!socket.wait(POLLOUT, deadline))
                return Delivery::noAnswer;
        } else if (written < 0 && errno != EINTR) {
            return Delivery::notListening;
        }
    }

    // The running instance answers once it has taken the message. A socket closed without an answer belongs
    // to an instance that is ending; silence means it is stopped or stuck.
    deadline.setRemainingTime(timeout);
    QByteArray received;
    while (!received.contains('\n')) {
        char buffer[64];
        const ssize_t count = ::recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (count > 0) {
            received.append(buffer, count);
        } else if (count == 0) {
            return Delivery::notListening;
        } else if (errno == EAGAIN) {
            if (!socket.wait(POLLIN, deadline))
                return Delivery::noAnswer;
        } else if (errno != EINTR) {
            return Delivery::notListening;
        }
    }
    return received.first(received.indexOf('\n') + 1) == answer ? Delivery::delivered : Delivery::noAnswer;
}

bool SingleInstance::isHeld(const QString &socketPath)
{
    QLockFile lock(lockPathOf(socketPath));
    lock.setStaleLockTime(0);
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

bool SingleInstance::waitForRunningInstanceToEnd(std::chrono::milliseconds timeout)
{
    // QLockFile's own wait sleeps ever longer between tries (0.1 s, 0.2 s, 0.4 s…); the program that is quitting
    // lets go within moments, and this one's window should follow at once.
    const QDeadlineTimer deadline(timeout);
    while (!m_lock.isLocked() && !m_lock.tryLock(0)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(retryIntervalMs);
    }
    return true;
}

} // namespace qelo::program
