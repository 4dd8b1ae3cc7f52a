/*
 * Turns the signal-driven hub download into one blocking call that answers a string or an error
 * message, serving progress and cancellation from the same thread while it waits.
 */
#include "llm/HubModelDownloader.h"

#include "hub/HubDownload.h"

#include <QEventLoop>
#include <QTimer>

namespace qelo::llm {

std::expected<QString, QString> HubModelDownloader::fetch(const QString &repository, const QString &revision,
                                                          const QStringList &files,
                                                          const std::function<void(double)> &progress,
                                                          std::stop_token stop)
{
    // Called on a pool thread: the download lives on this thread and runs in a local event loop until it finishes.
    hub::HubDownload download(m_cacheRoot, hub::HubRequest{repository, revision, files});
    QEventLoop loop;
    QObject::connect(&download, &hub::HubDownload::progressChanged, &loop, [&](double fraction) {
        // An empty callback is allowed; calling it would throw std::bad_function_call.
        if (progress)
            progress(fraction);
    });
    QObject::connect(&download, &hub::HubDownload::finished, &loop, &QEventLoop::quit);
    QTimer stopWatch;
    // A stop token emits no Qt signal, so it is polled every 50 ms while the loop runs.
    QObject::connect(&stopWatch, &QTimer::timeout, &loop, [&] {
        if (stop.stop_requested())
            download.cancel();
    });
    stopWatch.start(50);
    download.start();
    // If start() has already finished the download, its quit() came before exec() and is lost, so
    // entering the loop would wait forever.
    if (!download.isFinished())
        loop.exec();
    const auto &result = download.result();
    if (!result)
        return std::unexpected(result.error().message);
    return *result;
}

} // namespace qelo::llm
