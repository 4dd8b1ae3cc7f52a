#include "program/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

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
        switch (deliver(message)) {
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

SingleInstance::Delivery SingleInstance::deliver(const QString &message) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(answerTimeoutMs))
        return Delivery::notListening;
    QByteArray line = message.toUtf8();
    line.replace('\n', ' ');
    line += '\n';
    socket.write(line);
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return Delivery::noAnswer;
    // The running instance answers once it has taken the message. A socket closed without an answer belongs
    // to an instance that is ending; silence means it is stopped or stuck.
    QElapsedTimer waited;
    waited.start();
    while (!socket.canReadLine()) {
        const int left = answerTimeoutMs - int(waited.elapsed());
        if (left <= 0)
            return Delivery::noAnswer;
        if (!socket.waitForReadyRead(left))
            return socket.state() == QLocalSocket::ConnectedState ? Delivery::noAnswer : Delivery::notListening;
    }
    return socket.readLine() == answer ? Delivery::delivered : Delivery::noAnswer;
}

bool SingleInstance::waitForRunningInstanceToEnd(std::chrono::milliseconds timeout)
{
    return m_lock.isLocked() || m_lock.tryLock(timeout);
}

} // namespace qelo::program
