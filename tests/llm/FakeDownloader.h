/*
 * Replaces the network in download tests: fetch() counts the call and hands its arguments to a
 * scripted body, whose path or error goes straight back to the caller. Assign body before the
 * first fetch(), because calling an empty std::function throws std::bad_function_call.
 */
#pragma once

#include "llm/ModelDownloader.h"

#include <QThread>

#include <atomic>
#include <functional>

namespace qelo::llm::testing {

// A downloader whose behaviour each test scripts; counts its calls.
class FakeDownloader : public ModelDownloader
{
public:
    using Body = std::function<std::expected<QString, QString>(const QString &repository, const QStringList &files,
                                                               const std::function<void(double)> &progress,
                                                               std::stop_token stop)>;
    Body body;
    // Atomic because a test reads it while fetch() may be running on a worker thread.
    std::atomic<int> calls = 0;

    std::expected<QString, QString> fetch(const QString &repository, const QString &, const QStringList &files,
                                          const std::function<void(double)> &progress, std::stop_token stop) override
    {
        ++calls;
        return body(repository, files, progress, stop);
    }

    // A body that reports some progress and then waits until it is stopped.
    static Body untilStopped()
    {
        return [](const QString &, const QStringList &, const std::function<void(double)> &progress,
                  std::stop_token stop) -> std::expected<QString, QString> {
            progress(0.25);
            // At most 1000 waits of 5 ms, so without a stop the body still ends after about five
            // seconds.
            for (int i = 0; i < 1000 && !stop.stop_requested(); ++i)
                QThread::msleep(5);
            // Sent even after a stop, so that tests can check what becomes of late progress.
            progress(0.5);
            return std::unexpected(QStringLiteral("stopped"));
        };
    }
};

} // namespace qelo::llm::testing
