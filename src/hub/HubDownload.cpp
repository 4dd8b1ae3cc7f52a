/*
 * Fetches the chosen files of one repository revision as a chain of asynchronous steps, each
 * started by the end of the one before. The revision name is resolved to a commit, the commit's
 * listing fills m_files, and nextFile() then walks that list with m_current as its position. A
 * file not yet in the cache goes through prepareIncomplete(), resumeIncomplete(),
 * startFileRequest(), onFileData() and onFileFinished(), which leads back to nextFile(). The open
 * partial file, the two running checksums and m_currentBytes describe the same bytes and must
 * change together. Success, failure and cancellation all end in finishWith(), and later callbacks
 * give up when isFinished() is true.
 */
#include "hub/HubDownload.h"

#include "common/Mailbox.h"

#include <QDir>
#include <QSet>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThreadPool>

namespace qelo::hub {

namespace {

constexpr int transferTimeoutMs = 60'000;
// Far beyond any model (a petabyte), and far from overflowing a sum of sizes.
constexpr qint64 largestFileBytes = qint64(1) << 50;

HubError error(HubError::Kind kind, const QString &message)
{
    return {kind, message};
}

// Tells a pattern such as "*.json" from a plain name such as "config.json"; onListing() demands
// that plain names exist but lets a wildcard match nothing.
bool isWildcard(const QString &pattern)
{
    return pattern.contains(u'*') || pattern.contains(u'?') || pattern.contains(u'[');
}

bool matchesAny(const QString &path, const QStringList &patterns)
{
    if (patterns.isEmpty())
        return true;
    for (const QString &pattern : patterns) {
        if (!isWildcard(pattern)) {
            if (path == pattern)
                return true;
            continue;
        }
        // The non-path conversion lets "*" cross a "/", so "*.json" also takes "sub/config.json".
        // The expression is anchored, so it has to match the whole path.
        const QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(pattern, QRegularExpression::NonPathWildcardConversion));
        if (re.match(path).hasMatch())
            return true;
    }
    return false;
}

// Accepts lowercase digits only, which is why onListing() lowercases the checksums first. The same
// form is needed later, because toHex() gives lowercase and the results are compared as text.
bool isHex(const QByteArray &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Git computes a blob id as the SHA-1 of this header followed by the contents, so a 12-byte file
// starts with "blob 12" and a zero byte. The header has to be hashed before any content.
QByteArray gitBlobHeader(qint64 size)
{
    return "blob " + QByteArray::number(size) + '\0';
}

} // namespace

QUrl hubEndpoint()
{
    const QString configured = qEnvironmentVariable("HF_ENDPOINT").trimmed();
    // Trailing slashes are dropped because every request appends a path that begins with its own
    // "/".
    QString endpoint = configured.isEmpty() ? QStringLiteral("https://huggingface.co") : configured;
    while (endpoint.endsWith(u'/'))
        endpoint.chop(1);
    return QUrl(endpoint);
}

HubDownload::HubDownload(QString cacheRoot, HubRequest request, QObject *parent)
    : QObject(parent)
    , m_cache(std::move(cacheRoot))
    , m_request(std::move(request))
    , m_endpoint(hubEndpoint())
    , m_network(new QNetworkAccessManager(this))
{
    connect(&m_rateWatch, &QTimer::timeout, this, &HubDownload::checkTransferRate);
}

HubDownload::~HubDownload()
{
    // abort() emits finished() synchronously, so the reply is disconnected first; otherwise its
    // slots would run on an object that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

// A bad repository or revision ends the download before this returns, so `finished` must be
// connected before the call.
void HubDownload::start()
{
    if (!isValidRepositoryId(m_request.repository) || !isSafeRevision(m_request.revision)) {
        finishWith(std::unexpected(error(HubError::Kind::listing,
                                         tr("模型儲存庫名稱無效：%1").arg(m_request.repository))));
        return;
    }
    requestRevision();
}

void HubDownload::cancel()
{
    if (isFinished())
        return;
    finishWith(std::unexpected(HubError{HubError::Kind::cancelled, QString()}));
}

// Starts a request and restarts the rate check for it. With `resumeFrom` 1000 the header reads
// "bytes=1000-", everything from byte 1000 on; with 0 no range is sent. The caller must store the
// result in m_reply, since only the bytes of that reply are counted.
QNetworkReply *HubDownload::get(const QUrl &url, qint64 resumeFrom)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (resumeFrom > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeFrom) + '-');
    QNetworkReply *reply = m_network->get(request);
    m_replyBytes = 0;
    m_bytesAtLastCheck = 0;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received) {
        if (reply == m_reply)
            m_replyBytes = received;
    });
    m_rateWatch.start(m_limits.rateWindow);
    return reply;
}

// The transfer timeout starts again with every byte; this asks for a least amount of data in every window.
void HubDownload::checkTransferRate()
{
    if (!m_reply || isFinished()) {
        m_rateWatch.stop();
        return;
    }
    // With the default limits a window of 60 seconds must bring 16384 bytes: a count that goes
    // from 100000 to 110000 ends the download, one that reaches 116384 lets it go on.
    if (m_replyBytes - m_bytesAtLastCheck < m_limits.leastBytesPerWindow) {
        finishWith(std::unexpected(error(HubError::Kind::network, tr("模型伺服器回應過慢，已停止下載"))));
        return;
    }
    m_bytesAtLastCheck = m_replyBytes;
}

HubError HubDownload::networkError(QNetworkReply *reply) const
{
    // The status reads as 0 when no HTTP answer arrived, and the reply's own error text is used
    // then.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400)
        return error(HubError::Kind::network, tr("模型伺服器回應錯誤（HTTP %1）").arg(status));
    return error(HubError::Kind::network, tr("無法連線至模型伺服器：%1").arg(reply->errorString()));
}

// Collects a whole answer in memory and hands it to `onBody`, which runs at most once and only
// after success. The size limit is applied while the data arrives, so an oversized answer is cut
// off early rather than at its end.
void HubDownload::requestJson(const QString &apiPath, std::function<void(const QByteArray &)> onBody)
{
    m_reply = get(QUrl(m_endpoint.toString() + QStringLiteral("/api/models/") + m_request.repository + apiPath));
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this, reply = m_reply](qint64 received) {
        if (reply == m_reply && received > m_limits.largestMetadataBytes)
            finishWith(std::unexpected(error(HubError::Kind::listing, tr("模型伺服器的回應過大"))));
    });
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply, onBody = std::move(onBody)] {
        // Deletion waits for the event loop, so the reply can still be read below. `onBody` may
        // already put the next request into m_reply.
        reply->deleteLater();
        if (isFinished())
            return;
        if (reply->error() != QNetworkReply::NoError)
            finishWith(std::unexpected(networkError(reply)));
        else
            onBody(reply->readAll());
    });
}

// Everything after this uses the commit, not the revision name, so the listing and the files
// belong together even if the name moves on meanwhile. The commit also becomes a folder name,
// hence the check on what the server sent.
void HubDownload::requestRevision()
{
    requestJson(QStringLiteral("/revision/") + m_request.revision, [this](const QByteArray &body) {
        const QString commit = QJsonDocument::fromJson(body).object().value(u"sha").toString();
        if (!isSafeRevision(commit)) {
            finishWith(std::unexpected(error(HubError::Kind::listing, tr("模型伺服器的回應無法辨識"))));
            return;
        }
        m_commit = commit;
        requestJson(QStringLiteral("/tree/") + m_commit + QStringLiteral("?recursive=true"),
                    [this](const QByteArray &listing) { onListing(listing); });
    });
}

void HubDownload::onListing(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        finishWith(std::unexpected(error(HubError::Kind::listing, tr("模型伺服器的回應無法辨識"))));
        return;
    }
    QStringList found;
    QSet<QString> listed;
    // Entries that are not files, such as folders, and paths nobody asked for are skipped before
    // any check, so only a requested entry can make the listing fail.
    for (const QJsonValue &value : document.array()) {
        const QJsonObject entry = value.toObject();
        if (entry.value(u"type").toString() != u"file")
            continue;
        const QString path = entry.value(u"path").toString();
        if (!matchesAny(path, m_request.patterns))
            continue;
        if (!isSafeRelativePath(path)) {
            finishWith(std::unexpected(error(HubError::Kind::unsafePath, tr("模型清單含有不安全的檔案名稱：%1").arg(path))));
            return;
        }
        HubFile file;
        file.path = path;
        // A missing size becomes -1, which the range check below refuses.
        file.size = entry.value(u"size").toInteger(-1);
        file.gitOid = entry.value(u"oid").toString().toLatin1().toLower();
        const QJsonObject lfs = entry.value(u"lfs").toObject();
        // For these entries the "lfs" object gives the checksum and size of the real contents; its
        // size replaces the outer one, which stays only as a fallback.
        if (!lfs.isEmpty()) {
            file.sha256 = lfs.value(u"oid").toString().toLatin1().toLower();
            file.size = lfs.value(u"size").toInteger(file.size);
        }
        // A path listed twice, or sizes that no disk holds (their sum must stay countable), make no sense.
        const bool duplicate = listed.contains(path);
        listed.insert(path);
        // The sum is tested by subtraction so that it can't overflow; the earlier tests keep the
        // difference from going negative. With 10 bytes left under the limit, a file of 10 passes
        // and one of 11 is refused.
        if (file.size < 0 || file.size > largestFileBytes || m_totalBytes > largestFileBytes - file.size || duplicate
            || (!file.sha256.isEmpty() && !isHex(file.sha256, 64))
            || (!file.gitOid.isEmpty() && !isHex(file.gitOid, 40))) {
            finishWith(std::unexpected(error(HubError::Kind::listing, tr("模型伺服器的回應無法辨識"))));
            return;
        }
        found.append(path);
        m_files.append(file);
        m_totalBytes += file.size;
    }
    for (const QString &pattern : std::as_const(m_request.patterns)) {
        if (!isWildcard(pattern) && !found.contains(pattern)) {
            finishWith(std::unexpected(error(HubError::Kind::listing, tr("模型儲存庫中找不到檔案：%1").arg(pattern))));
            return;
        }
    }
    updateProgress();
    nextFile();
}

// Names a blob by its SHA-256, else by its git id, so files with equal contents share one blob.
// Without either, the name is derived from commit and path, which gives the same name on a later
// run and lets its partial file be found again.
QString HubDownload::blobPath(const HubFile &file) const
{
    QByteArray name = file.sha256.isEmpty() ? file.gitOid : file.sha256;
    if (name.isEmpty())
        name = QCryptographicHash::hash((m_commit + u'/' + file.path).toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_cache.blobsFolder(m_request.repository) + u'/' + QString::fromLatin1(name);
}

QString HubDownload::snapshotPath(const HubFile &file) const
{
    return m_cache.snapshotFolder(m_request.repository, m_commit) + u'/' + file.path;
}

// Moves on to the next file that needs a transfer and returns once one is under way;
// onFileFinished() calls it again. Files already present are dealt with inside the loop. When the
// list is exhausted, which is at once if nothing matched, it records the revision and reports
// success.
void HubDownload::nextFile()
{
    while (++m_current < m_files.size()) {
        const HubFile &file = m_files[m_current];
        // QFileInfo follows the link, so a link whose blob is gone does not exist here, and the
        // size compared is the blob's.
        const QFileInfo snapshot(snapshotPath(file));
        if (snapshot.exists() && snapshot.size() == file.size) {
            m_doneBytes += file.size;
            updateProgress();
            continue;
        }
        // The blob may come from another commit or from another path with the same contents; then
        // only the link is missing.
        const QFileInfo blob(blobPath(file));
        if (blob.exists() && blob.size() == file.size) {
            if (const auto failure = linkSnapshot(file)) {
                finishWith(std::unexpected(*failure));
                return;
            }
            m_doneBytes += file.size;
            updateProgress();
            continue;
        }
        prepareIncomplete(file);
        return;
    }

    QDir().mkpath(QFileInfo(m_cache.refFile(m_request.repository, m_request.revision)).absolutePath());
    // The ref is written after every file is in place, so the name does not point to this commit
    // before its requested files are there. A revision that is itself the commit needs no ref.
    if (m_request.revision != m_commit) {
        QFile ref(m_cache.refFile(m_request.repository, m_request.revision));
        if (!ref.open(QIODevice::WriteOnly | QIODevice::Truncate) || ref.write(m_commit.toLatin1()) < 0) {
            finishWith(std::unexpected(error(HubError::Kind::fileSystem, tr("無法寫入模型資料夾：%1").arg(ref.fileName()))));
            return;
        }
    }
    finishWith(m_cache.snapshotFolder(m_request.repository, m_commit));
}

// The checksums of what a partial file already holds. Reading a large partial file takes a while, so it is
// done on a worker thread.
struct PartialFile
{
    QCryptographicHash sha256{QCryptographicHash::Sha256};
    QCryptographicHash sha1{QCryptographicHash::Sha1};
    qint64 bytes = 0;
};

namespace {

std::shared_ptr<PartialFile> readPartialFile(const QString &path, qint64 listedSize)
{
    auto partial = std::make_shared<PartialFile>();
    // The header carries the full listed size, not the partial one: with 400 of 1000 bytes on
    // disk, "blob 1000" is hashed before those 400 bytes.
    partial->sha1.addData(gitBlobHeader(listedSize));
    QFile file(path);
    // A file that can't be opened, normally because none exists yet, counts as zero bytes and
    // leads to a download from the start.
    if (!file.open(QIODevice::ReadOnly))
        return partial;
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        // A read error ends the loop with fewer bytes counted than the file has;
        // resumeIncomplete() notices the difference and fails.
        if (chunk.isEmpty())
            break;
        partial->sha256.addData(chunk);
        partial->sha1.addData(chunk);
        partial->bytes += chunk.size();
    }
    return partial;
}

} // namespace

// Resumes from "<blob>.incomplete": what it already holds is fed to the checksums, so that a resumed download
// is verified over the whole file, and the request asks only for the rest.
void HubDownload::prepareIncomplete(const HubFile &file)
{
    QDir().mkpath(m_cache.blobsFolder(m_request.repository));
    m_incomplete.close();
    const QString path = blobPath(file) + QStringLiteral(".incomplete");
    // A partial file longer than the listed size can't be the beginning of this file. One of equal
    // length is kept and goes straight to verification.
    if (QFileInfo(path).size() > file.size)
        QFile::remove(path);
    // The worker gets copies of the path and size and never touches this object. The result comes
    // back as a queued call, which checks there whether the download still exists and is still
    // running.
    QThreadPool::globalInstance()->start([self = QPointer(this), mailbox = makeMailbox(), path, size = file.size] {
        std::shared_ptr<PartialFile> partial = readPartialFile(path, size);
        QMetaObject::invokeMethod(
            mailbox.get(),
            [self, mailbox, path, partial] {
                if (self && !self->isFinished())
                    self->resumeIncomplete(path, *partial);
            },
            Qt::QueuedConnection);
    });
}

void HubDownload::resumeIncomplete(const QString &path, PartialFile &partial)
{
    m_incomplete.setFileName(path);
    // The checksums cover exactly partial.bytes bytes, so a file whose size now differs can't be
    // continued with them. Append mode puts new data after what is kept.
    if (!m_incomplete.open(QIODevice::WriteOnly | QIODevice::Append) || m_incomplete.size() != partial.bytes) {
        finishWith(std::unexpected(error(HubError::Kind::fileSystem, tr("無法寫入模型資料夾：%1").arg(path))));
        return;
    }
    // The checksum states are moved out, so `partial` can't be used for a second resume.
    m_sha256 = std::make_unique<QCryptographicHash>(std::move(partial.sha256));
    m_sha1 = std::make_unique<QCryptographicHash>(std::move(partial.sha1));
    m_currentBytes = partial.bytes;
    updateProgress();
    startFileRequest();
}

void HubDownload::startFileRequest()
{
    const HubFile &file = m_files[m_current];
    // Nothing is left to ask for when the partial file is full or the file is empty. For a full
    // 1000-byte file the range would start at byte 1000, past the last byte 999.
    if (m_currentBytes == file.size) {
        onFileFinished();
        return;
    }
    // Keeps "/" as the separator and encodes the rest, so "a b/c#.json" becomes "a%20b/c%23.json".
    // fromEncoded() then takes the text as already encoded.
    const QByteArray encodedPath = QUrl::toPercentEncoding(file.path, "/");
    const QUrl url = QUrl::fromEncoded(m_endpoint.toEncoded() + '/' + m_request.repository.toUtf8() + "/resolve/"
                                       + m_commit.toUtf8() + '/' + encodedPath);
    m_checkedStatus = false;
    m_reply = get(url, m_currentBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &HubDownload::onFileData);
    connect(m_reply, &QNetworkReply::finished, this, &HubDownload::onFileFinished);
}

void HubDownload::onFileData()
{
    if (!m_reply || isFinished())
        return;
    if (!m_checkedStatus) {
        // The status is examined once per reply, with the first data. The body of any answer but
        // 200 or 206 is left out of the partial file; onFileFinished() deals with the failure.
        m_checkedStatus = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_acceptingBody = status == 200 || status == 206;
        // The server ignored the range and sends the whole file: start the file over.
        if (status == 200 && m_currentBytes > 0) {
            m_incomplete.resize(0);
            m_incomplete.seek(0);
            m_currentBytes = 0;
            m_sha256->reset();
            m_sha1->reset();
            // reset() also discarded the header, so it goes in first again.
            m_sha1->addData(gitBlobHeader(m_files[m_current].size));
        }
    }
    if (!m_acceptingBody)
        return;
    const HubFile &file = m_files[m_current];
    const QByteArray data = m_reply->readAll();
    // Checked before writing, so the partial file never grows past the listed size through this
    // method. It is deleted here because resuming it would be pointless.
    if (m_currentBytes + data.size() > file.size) {
        m_incomplete.remove();
        finishWith(std::unexpected(error(HubError::Kind::integrity, tr("下載的檔案大小不符：%1").arg(file.path))));
        return;
    }
    if (m_incomplete.write(data) != data.size()) {
        finishWith(std::unexpected(error(HubError::Kind::fileSystem, tr("無法寫入模型資料夾：%1").arg(m_incomplete.fileName()))));
        return;
    }
    // Checksums and count advance only after the whole piece was written, which keeps them in step
    // with the file.
    m_sha256->addData(data);
    m_sha1->addData(data);
    m_currentBytes += data.size();
    updateProgress();
}

// Runs at the end of a transfer, and directly from startFileRequest() when no transfer was needed;
// m_reply is expected to be null in that second case.
void HubDownload::onFileFinished()
{
    if (isFinished())
        return;
    const HubFile &file = m_files[m_current];
    if (QNetworkReply *reply = m_reply) {
        // Data can still be unread when the reply finishes. Taking it may itself end the download,
        // hence the second check.
        if (reply->bytesAvailable() > 0)
            onFileData();
        if (isFinished())
            return;
        m_reply = nullptr;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The flag allows one restart per file; a second 416 falls through to the network error
        // below. With the partial file removed, the new request carries no range.
        if (status == 416 && !m_restartedOnce) {
            // The partial file no longer fits the file on the server: start it over once.
            m_restartedOnce = true;
            m_incomplete.remove();
            prepareIncomplete(file);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finishWith(std::unexpected(networkError(reply)));
            return;
        }
    }
    if (const auto failure = verifyAndInstall(file)) {
        finishWith(std::unexpected(*failure));
        return;
    }
    // Both counters change before progress is reported, or the finished file would be counted
    // twice.
    m_doneBytes += file.size;
    m_currentBytes = 0;
    m_restartedOnce = false;
    updateProgress();
    nextFile();
}

std::optional<HubError> HubDownload::verifyAndInstall(const HubFile &file)
{
    // Closing flushes buffered data, so the file is complete on disk before it is renamed.
    m_incomplete.close();
    if (m_currentBytes != file.size) {
        // Shorter than listed: kept, so that a later download resumes it; it never counts as installed.
        return error(HubError::Kind::integrity, tr("下載的檔案不完整：%1").arg(file.path));
    }
    // The git id is compared only when the listing gave no SHA-256.
    const bool sha256Wrong = !file.sha256.isEmpty() && m_sha256->result().toHex() != file.sha256;
    const bool oidWrong = file.sha256.isEmpty() && !file.gitOid.isEmpty() && m_sha1->result().toHex() != file.gitOid;
    if (sha256Wrong || oidWrong) {
        m_incomplete.remove();
        return error(HubError::Kind::integrity, tr("下載的檔案校驗失敗：%1").arg(file.path));
    }
    const QString blob = blobPath(file);
    // QFile::rename() does not overwrite, so an old blob, one whose size did not match, has to go
    // first.
    QFile::remove(blob);
    if (!m_incomplete.rename(blob))
        return error(HubError::Kind::fileSystem, tr("無法寫入模型資料夾：%1").arg(blob));
    return linkSnapshot(file);
}

std::optional<HubError> HubDownload::linkSnapshot(const HubFile &file)
{
    const QString link = snapshotPath(file);
    const QString folder = QFileInfo(link).absolutePath();
    // The path was checked when the listing was read; this guards the joined result as well.
    const QString snapshotRoot = QDir::cleanPath(m_cache.snapshotFolder(m_request.repository, m_commit));
    // The added "/" matters: without it a folder "abc2" would pass as lying inside "abc".
    if (!QDir::cleanPath(link).startsWith(snapshotRoot + u'/'))
        return error(HubError::Kind::unsafePath, tr("模型清單含有不安全的檔案名稱：%1").arg(file.path));
    QDir().mkpath(folder);
    // QFile::link() fails on an existing name. Removing a link leaves the blob behind it alone.
    QFile::remove(link);
    // A relative target keeps the link valid when the whole cache is moved: from
    // snapshots/<commit>/sub it reads "../../../blobs/<checksum>".
    if (!QFile::link(QDir(folder).relativeFilePath(blobPath(file)), link))
        return error(HubError::Kind::fileSystem, tr("無法寫入模型資料夾：%1").arg(link));
    return std::nullopt;
}

void HubDownload::updateProgress()
{
    // With 1000 bytes in total, 400 in finished files and 100 in the current one, the fraction is
    // 0.5. If all files are empty it stays 0 until the list has been walked through, which also
    // avoids dividing by zero.
    const double fraction = m_totalBytes > 0 ? std::min(1.0, double(m_doneBytes + m_currentBytes) / double(m_totalBytes))
                                             : (m_current >= m_files.size() ? 1.0 : 0.0);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    emit progressChanged(m_fraction);
}

// The first result stands and later ones are dropped, which is what makes `finished` a single
// event.
void HubDownload::finishWith(std::expected<QString, HubError> result)
{
    if (isFinished())
        return;
    // Stored before the abort and the signals, so that whatever they trigger already sees
    // isFinished() as true.
    m_result = std::move(result);
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnected first because abort() emits finished() synchronously, which would lead back
        // into onFileFinished().
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_incomplete.close();
    m_rateWatch.stop();
    if (m_result->has_value() && m_fraction < 1.0) {
        m_fraction = 1.0;
        emit progressChanged(m_fraction);
    }
    emit finished();
}

} // namespace qelo::hub
