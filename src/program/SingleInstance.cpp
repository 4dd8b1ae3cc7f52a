#include "program/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QCryptographicHash>
#include <QFileInfo>

namespace qelo::program {

namespace {

constexpr int answerTimeoutMs = 3000;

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
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray request = socket->readLine();
                    for (Request kind : {Request::show, Request::dictationToggle, Request::dictationStart,
                                         Request::dictationStop}) {
                        if (request != line(kind))
                            continue;
                        socket->write("ok\n");
                        socket->flush();
                        if (kind == Request::show)
                            emit showRequested();
                        else
                            emit dictationRequested(kind);
                    }
                }
            });
        }
    });
}

QByteArray SingleInstance::line(Request request)
{
    switch (request) {
    case Request::show: return showRequest;
    case Request::dictationToggle: return QByteArrayLiteral("dictation toggle\n");
    case Request::dictationStart: return QByteArrayLiteral("dictation start\n");
    case Request::dictationStop: return QByteArrayLiteral("dictation stop\n");
    }
    return showRequest;
}

bool SingleInstance::handOverToRunningInstance(Request request)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (socket.waitForConnected(answerTimeoutMs)) {
        socket.write(line(request));
        // The running instance answers once it has taken the request; silence means it is stuck or gone.
        if (socket.waitForBytesWritten(answerTimeoutMs) && socket.waitForReadyRead(answerTimeoutMs)
            && socket.readLine() == "ok\n")
            return true;
    }
    // Nobody answers: a socket file left by a program that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    m_server.listen(m_socketPath);
    return false;
}

bool SingleInstance::waitForRunningInstanceToEnd(std::chrono::milliseconds timeout)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (!socket.waitForConnected(answerTimeoutMs))
            return true;
        socket.abort();
        if (elapsed.durationElapsed() >= timeout)
            return false;
        QThread::msleep(100);
    }
}

} // namespace qelo::program
