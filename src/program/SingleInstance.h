#pragma once

#include <chrono>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace qelo::program {

// Keeps one running program per data folder, which is one per user. The first launch listens on a local
// socket; a later launch finds it, asks it to show its main window and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket of the program that keeps its files in `dataFolder`.
    static QString socketPathFor(const QString &dataFolder);

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);

    // True when another instance took the request: this launch should end. Otherwise this instance now
    // listens, and showRequested() tells of later launches.
    bool handOverToRunningInstance();
    // For a relaunch: waits until no instance listens any more (the one that started this one has quit), at
    // most `timeout`. True when the way is free.
    bool waitForRunningInstanceToEnd(std::chrono::milliseconds timeout);

signals:
    void showRequested();

private:
    static constexpr auto showRequest = "show\n";

    QString m_socketPath;
    QLocalServer m_server;
};

} // namespace qelo::program
