#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <stop_token>

namespace qelo::llm {

// Fetches files of a model-hub repository into the hub cache (models--owner--name/snapshots/REV/…), checking
// each file against the size and checksum the hub lists. Blocks until done and is meant for a worker thread;
// progress (0…1) may be reported from any thread. Returns the snapshot folder, or the failure's description.
class ModelDownloader
{
public:
    virtual ~ModelDownloader() = default;
    virtual std::expected<QString, QString> fetch(const QString &repository, const QString &revision,
                                                  const QStringList &files,
                                                  const std::function<void(double)> &progress,
                                                  std::stop_token stop) = 0;
};

} // namespace qelo::llm
