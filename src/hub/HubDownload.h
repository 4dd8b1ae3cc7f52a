#pragma once

#include "hub/HubCache.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qelo::hub {

struct PartialFile;

// The hub's address: the HF_ENDPOINT environment variable when set, else the public hub.
QUrl hubEndpoint();

struct HubError
{
    enum class Kind { cancelled, network, listing, unsafePath, integrity, fileSystem };

    Kind kind = Kind::network;
    // The localized description shown to the user.
    QString message;

    bool isCancelled() const { return kind == Kind::cancelled; }
};

// What to fetch: the files of one repository revision whose paths match any of `patterns` (wildcards such
// as "*.json"; a pattern without wildcards names one file, which must exist). No patterns: every file.
struct HubRequest
{
    QString repository;
    QString revision = QStringLiteral("main");
    QStringList patterns;
};

// One file as the hub's listing describes it.
struct HubFile
{
    QString path;
    qint64 size = 0;
    QByteArray sha256; // hex, for large files
    QByteArray gitOid; // hex, the git blob id of every file
};

// Downloads the chosen files of one repository revision into the hub cache, on the thread it lives on,
// without blocking that thread's event loop: the main thread, or a worker thread that runs a local event loop
// until `finished` (as the language-model downloader does on a pool thread). Every signal is emitted on that
// thread. Files already complete are kept; a file is written to
// "<blob>.incomplete", resumed from there after a cancel or a dropped connection, checked against the
// listing's size and checksum and only then moved into place and linked into the snapshot. Emits
// `progressChanged` with the fraction of bytes done and `finished` exactly once.
class HubDownload : public QObject
{
    Q_OBJECT

public:
    // What the client accepts from a server before it gives up: answers about the repository (revision and
    // listing) are small, and every transfer must keep moving, so a body that never ends, a stalled
    // connection or one that trickles a byte now and then fails instead of waiting for ever.
    struct Limits
    {
        qint64 largestMetadataBytes = 64 * 1024 * 1024;
        std::chrono::milliseconds rateWindow = std::chrono::seconds(60);
        qint64 leastBytesPerWindow = 16 * 1024;
    };

    HubDownload(QString cacheRoot, HubRequest request, QObject *parent = nullptr);
    ~HubDownload() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    void start();
    // Stops at once; the partial file stays for a later resume. Finishes with a `cancelled` error.
    void cancel();

    double fraction() const { return m_fraction; }
    bool isFinished() const { return m_result.has_value(); }
    // The snapshot folder holding the requested files, or the failure. Valid once finished.
    const std::expected<QString, HubError> &result() const { return *m_result; }

signals:
    void progressChanged(double fraction);
    void finished();

private:
    void requestJson(const QString &apiPath, std::function<void(const QByteArray &)> onBody);
    void requestRevision();
    void onListing(const QByteArray &body);
    void nextFile();
    void startFileRequest();
    void onFileData();
    void onFileFinished();
    void prepareIncomplete(const HubFile &file);
    void resumeIncomplete(const QString &path, PartialFile &partial);
    std::optional<HubError> verifyAndInstall(const HubFile &file);
    std::optional<HubError> linkSnapshot(const HubFile &file);
    void finishWith(std::expected<QString, HubError> result);
    void updateProgress();
    QNetworkReply *get(const QUrl &url, qint64 resumeFrom = 0);
    QString blobPath(const HubFile &file) const;
    QString snapshotPath(const HubFile &file) const;
    HubError networkError(QNetworkReply *reply) const;
    void checkTransferRate();

    HubCache m_cache;
    HubRequest m_request;
    QUrl m_endpoint;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QString m_commit;
    QList<HubFile> m_files;
    qsizetype m_current = -1;
    qint64 m_totalBytes = 0;
    qint64 m_doneBytes = 0;
    qint64 m_currentBytes = 0;
    QFile m_incomplete;
    std::unique_ptr<QCryptographicHash> m_sha256;
    std::unique_ptr<QCryptographicHash> m_sha1;
    bool m_checkedStatus = false;
    bool m_acceptingBody = false;
    bool m_restartedOnce = false;
    double m_fraction = 0;
    Limits m_limits;
    QTimer m_rateWatch;
    qint64 m_replyBytes = 0;      // received by the current reply
    qint64 m_bytesAtLastCheck = 0;
    std::optional<std::expected<QString, HubError>> m_result;
};

} // namespace qelo::hub
