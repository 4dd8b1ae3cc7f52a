/*
 * Imitates a model hub on a loopback port, serving files held in memory. One handler takes each
 * request: the interceptor may answer it first, then the path decides between a commit id, a JSON
 * listing, file bytes or a 404. Downloads can resume from an offset or trickle out in timed
 * pieces. addFile and addListingEntry fill the repositories that the handler looks up, and
 * rangeHeaders collects what downloads asked for.
 */
#include "LoopbackHub.h"

#include <QCryptographicHash>
#include <QHttpHeaders>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Git's blob id is the SHA-1 of a header and the content, so "hello" is hashed as "blob 5", a zero
// byte, then "hello".
QByteArray gitOid(const QByteArray &content)
{
    return QCryptographicHash::hash("blob " + QByteArray::number(content.size()) + '\0' + content,
                                    QCryptographicHash::Sha1)
        .toHex();
}

// Sends one piece per timer tick, and the lambda's shared pointer keeps the responder alive
// between ticks. Ten bytes with a piece of 4 go out as 4, 4 and a closing 2. The piece must be
// positive or the body would never shrink; the caller checks that. Destroying the context cancels
// the pending tick.
void sendSlowly(std::shared_ptr<QHttpServerResponder> responder, QByteArray body, qint64 piece, QObject *context)
{
    if (body.size() <= piece) {
        responder->writeEndChunked(body);
        return;
    }
    responder->writeChunk(body.left(piece));
    QTimer::singleShot(5, context, [responder, rest = body.mid(piece), piece, context] {
        sendSlowly(responder, rest, piece, context);
    });
}

} // namespace

LoopbackHub::LoopbackHub()
    : m_server(new QHttpServer(this))
    , m_tcp(new QTcpServer(this))
{
    // No routes are registered, so the missing handler receives every request.
    m_server->setMissingHandler(this, [this](const QHttpServerRequest &request, QHttpServerResponder &responder) {
        if (interceptor && interceptor(request, responder))
            return;
        const QString path = request.url().path();
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        // /api/models/<owner>/<name>/revision/<rev>  and  /api/models/<owner>/<name>/tree/<rev>
        if (parts.size() == 6 && parts[0] == u"api" && parts[1] == u"models") {
            const QString repository = parts[2] + u'/' + parts[3];
            // A repository known only through extra listing entries exists too.
            if (!m_files.contains(repository) && !m_extraEntries.contains(repository)) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            if (parts[4] == u"revision") {
                responder.write(QJsonDocument(QJsonObject{{u"sha"_s, QString::fromLatin1(commit)}}));
                return;
            }
            QJsonArray entries = m_extraEntries.value(repository);
            for (auto it = m_files[repository].cbegin(); it != m_files[repository].cend(); ++it) {
                const File &file = it.value();
                // Listed values override the real ones, so a listing can disagree with the bytes
                // that a download returns.
                const qint64 size = file.listedSize.value_or(file.content.size());
                QJsonObject entry{{u"type"_s, u"file"_s},
                                  {u"path"_s, it.key()},
                                  {u"size"_s, size},
                                  {u"oid"_s, QString::fromLatin1(file.listedGitOid.value_or(gitOid(file.content)))}};
                if (file.largeFile) {
                    const QByteArray sha = file.listedSha256.value_or(
                        QCryptographicHash::hash(file.content, QCryptographicHash::Sha256).toHex());
                    entry.insert(u"lfs"_s, QJsonObject{{u"oid"_s, QString::fromLatin1(sha)}, {u"size"_s, size}});
                }
                entries.append(entry);
            }
            responder.write(QJsonDocument(entries));
            return;
        }
        // /<owner>/<name>/resolve/<rev>/<path…>
        if (parts.size() >= 5 && parts[2] == u"resolve") {
            const QString repository = parts[0] + u'/' + parts[1];
            // The file path may contain folders: /o/n/resolve/main/a/b.bin gives "a/b.bin".
            const QString file = parts.mid(4).join(u'/');
            if (!m_files.value(repository).contains(file)) {
                responder.write(QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            const QByteArray range = request.headers().value(QHttpHeaders::WellKnownHeader::Range).toByteArray();
            // Recorded before the range is judged, so ignored and unsatisfiable ranges are listed
            // too; a download without the header adds an empty entry.
            rangeHeaders.append(range);
            QByteArray body = m_files[repository][file].content;
            auto status = QHttpServerResponder::StatusCode::Ok;
            QHttpHeaders headers;
            headers.append(QHttpHeaders::WellKnownHeader::ContentType, "application/octet-stream");
            // Only open-ended ranges are honoured. For a 250-byte file, "bytes=100-" yields from =
            // 100, the header "bytes 100-249/250" and the last 150 bytes with status 206. A range
            // with an end gets the whole file and 200.
            if (!m_ignoresRange && range.startsWith("bytes=") && range.endsWith('-')) {
                const qint64 from = range.mid(6, range.size() - 7).toLongLong();
                // An offset equal to the size is refused as well, since no byte is left to send.
                if (from >= body.size()) {
                    responder.write(QHttpServerResponder::StatusCode::RequestRangeNotSatisfiable);
                    return;
                }
                headers.append(QHttpHeaders::WellKnownHeader::ContentRange,
                               "bytes " + QByteArray::number(from) + '-' + QByteArray::number(body.size() - 1) + '/'
                                   + QByteArray::number(body.size()));
                body = body.mid(from);
                status = QHttpServerResponder::StatusCode::PartialContent;
            }
            if (m_slowPiece > 0) {
                // The pieces go out after this handler has returned, so the responder is moved
                // into shared ownership.
                auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
                shared->writeBeginChunked(headers, status);
                sendSlowly(shared, body, m_slowPiece, this);
                return;
            }
            responder.write(body, headers, status);
            return;
        }
        responder.write(QHttpServerResponder::StatusCode::NotFound);
    });
    // Listening without a port lets the system pick a free one, so the URL can be built only
    // afterwards.
    if (!m_tcp->listen(QHostAddress::LocalHost) || !m_server->bind(m_tcp))
        qFatal("the loopback hub could not listen");
    m_url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_tcp->serverPort()));
}

LoopbackHub::~LoopbackHub() = default;

// Adding the same path again replaces the file, whereas addListingEntry keeps duplicates.
void LoopbackHub::addFile(const QString &repository, const QString &path, File file)
{
    m_files[repository].insert(path, std::move(file));
}

void LoopbackHub::addListingEntry(const QString &repository, const QJsonObject &entry)
{
    m_extraEntries[repository].append(entry);
}

QTcpSocket *LoopbackHub::connectionOf(const QHttpServerRequest &request) const
{
    // Sockets are searched under both servers, as either may be their parent. The pair of ports
    // identifies the connection; null means no such socket remains.
    QList<QTcpSocket *> sockets = m_tcp->findChildren<QTcpSocket *>();
    sockets += m_server->findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : std::as_const(sockets)) {
        if (socket->peerPort() == request.remotePort() && socket->localPort() == request.localPort())
            return socket;
    }
    return nullptr;
}
