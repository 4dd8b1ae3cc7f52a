#include "program/SingleInstance.h"

#include "front/Locations.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

namespace qelo::program {

namespace {

constexpr int answerTimeoutMs = 3000;
constexpr int retryIntervalMs = 20;

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString lockPathOf(const QString &socketPath)
{
    return QFile::decodeName(front::lockPathFor(localPath(socketPath)).c_str());
}

} // namespace

QString SingleInstance::socketPathFor(const QString &dataFolder)
{
    return QFile::decodeName(front::socketPathFor(localPath(QDir(dataFolder).absolutePath())).c_str());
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
                    socket->write(front::deliveredAnswer.data(), qint64(front::deliveredAnswer.size()));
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
        const std::chrono::milliseconds timeout(answerTimeoutMs);
        switch (front::deliver(localPath(m_socketPath), message.toStdString(), timeout)) {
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
