#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;
class QTcpSocket;

// A model hub on 127.0.0.1 serving repositories from memory, with the hub's revision, tree and resolve
// routes. Files can lie about themselves (listed size, checksum) to test the client's checks, and can be
// served slowly in small pieces so that a test can cancel in the middle.
class LoopbackHub : public QObject
{
    Q_OBJECT

public:
    struct File
    {
        QByteArray content = {};
        // What the listing claims; by default the truth.
        std::optional<qint64> listedSize = std::nullopt;
        std::optional<QByteArray> listedSha256 = std::nullopt;
        bool largeFile = true;
        std::optional<QByteArray> listedGitOid = std::nullopt;
    };

    static constexpr auto commit = "0123456789abcdef0123456789abcdef01234567";

    LoopbackHub();
    ~LoopbackHub() override;

    QUrl url() const { return m_url; }

    void addFile(const QString &repository, const QString &path, File file);
    // Adds a raw listing entry, for paths the client must refuse.
    void addListingEntry(const QString &repository, const QJsonObject &entry);
    // Serves file bodies in pieces of `bytes` every few milliseconds.
    void setSlow(qint64 bytes) { m_slowPiece = bytes; }
    // Answers every file request with the whole file, as some servers do.
    void setIgnoresRange(bool ignores) { m_ignoresRange = ignores; }

    // Tried before the hub's own routes: answers the request itself when it returns true. A test uses it to
    // make the server misbehave (stall, trickle, never end, redirect in a loop, fail).
    std::function<bool(const QHttpServerRequest &request, QHttpServerResponder &responder)> interceptor;

    // The server's end of the connection a request came on, for a test that drops it; null when it is gone.
    QTcpSocket *connectionOf(const QHttpServerRequest &request) const;

    // The Range header of every file request, in order ("" when none was sent).
    QList<QByteArray> rangeHeaders;

private:
    QHttpServer *m_server = nullptr;
    QTcpServer *m_tcp = nullptr;
    QUrl m_url;
    QHash<QString, QHash<QString, File>> m_files;
    QHash<QString, QJsonArray> m_extraEntries;
    qint64 m_slowPiece = 0;
    bool m_ignoresRange = false;
};
