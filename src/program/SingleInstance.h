#pragma once

#include <chrono>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace qelo::program {

// Keeps one running program per data folder, which is one per user. The first launch listens on a local
// socket; a later launch finds it, asks it to show its main window (or to start or stop a dictation) and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // What a later launch asks of the running one.
    enum class Request { show, dictationToggle, dictationStart, dictationStop };
    Q_ENUM(Request)

    // The socket of the program that keeps its files in `dataFolder`.
    static QString socketPathFor(const QString &dataFolder);

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // True when another instance took the request: this launch should end. Otherwise this instance now
    // listens, and showRequested() tells of later launches.
    bool handOverToRunningInstance(Request request = Request::show);
    // For a relaunch: waits until no instance listens any more (the one that started this one has quit), at
    // most `timeout`. True when the way is free.
    bool waitForRunningInstanceToEnd(std::chrono::milliseconds timeout);

signals:
    void showRequested();
    // A later launch with `--dictation toggle|start|stop`.
    void dictationRequested(qelo::program::SingleInstance::Request request);

private:
    static constexpr auto showRequest = "show\n";
    static QByteArray line(Request request);

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace qelo::program
