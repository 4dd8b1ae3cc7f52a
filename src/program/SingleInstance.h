#pragma once

#include "front/DictationCommand.h"

#include <chrono>

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace qelo::program {

// Keeps one running program per data folder, which is one per user. The first launch takes a lock file that it
// holds for its whole life and listens on a local socket beside it; a later launch finds the lock taken, hands
// its message (by default: show the main window) to the running program over the socket and ends.
//
// Messages are single lines of text; the running program answers "ok" once it has taken one.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Asks the running program to bring its main window forward.
    static constexpr auto showMessage = "show";

    using Delivery = front::Delivery;

    enum class Start {
        running,     // this launch is the running instance and listens for later ones
        handedOver,  // another instance took the message: this launch should end
        unreachable, // another instance holds the lock but does not answer (stopped or stuck)
        failed,      // the lock or the socket could not be set up: errorString() says why
    };

    // The socket of the program that keeps its files in `dataFolder`, where the `qelo` command looks for it.
    static QString socketPathFor(const QString &dataFolder);

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // Becomes the running instance when no other one runs, else hands `message` to the one that does.
    Start start(const QString &message = QString::fromLatin1(showMessage));
    // For a relaunch: waits until the instance that started this one has ended, at most `timeout`. True when
    // the way is free; start() then makes this launch the running one.
    bool waitForRunningInstanceToEnd(std::chrono::milliseconds timeout);

    QString errorString() const { return m_error; }
    QString lockPath() const;

signals:
    // A later launch's message, such as showMessage.
    void messageReceived(const QString &message);

private:
    Start listen();

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer m_server;
    QString m_error;
};

} // namespace qelo::program
