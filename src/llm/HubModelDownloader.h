#pragma once

#include "llm/ModelDownloader.h"

namespace qelo::llm {

// Fetches model files with the model-hub client into the hub cache rooted at `cacheRoot`. The client runs
// on the calling worker thread's own event loop, so the main thread is never involved.
class HubModelDownloader : public ModelDownloader
{
public:
    explicit HubModelDownloader(QString cacheRoot) : m_cacheRoot(std::move(cacheRoot)) {}

    std::expected<QString, QString> fetch(const QString &repository, const QString &revision,
                                          const QStringList &files, const std::function<void(double)> &progress,
                                          std::stop_token stop) override;

private:
    QString m_cacheRoot;
};

} // namespace qelo::llm
