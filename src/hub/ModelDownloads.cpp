/*
 * Keeps track, by id, of which models are downloading, which are complete and which failed. An
 * entry in m_running comes either from start(), which runs a HubDownload, or from begin(), whose
 * caller does the work and calls report() and end(). Each entry has a fresh ticket, so a late
 * callback from a cancelled download can't touch a newer one with the same id. Completion is
 * recorded on disk as one marker file per id, and refresh() rebuilds the completed set from that
 * folder.
 */
#include "hub/ModelDownloads.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace qelo::hub {

namespace {

struct MarkerContent
{
    QString id;
    bool currentForm = false;
};

// The id a marker stands for: the one it holds, or, for an empty marker of an earlier version, the one its
// name spells (ambiguous when an id holds "--", which is why markers hold their id now).
std::optional<MarkerContent> readMarker(const QString &folder, const QString &name)
{
    QFile marker(QDir(folder).filePath(name));
    if (!marker.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The held id counts only if it is valid and leads back to this very file name, so a renamed
    // marker does not vouch for its old id. Otherwise the name is decoded: "owner--name" gives
    // "owner/name".
    const QString held = QString::fromUtf8(marker.read(1024)).trimmed();
    if (ModelDownloads::isValidId(held) && ModelDownloads::markerName(held) == name)
        return MarkerContent{held, true};
    const QString spelled = QString(name).replace(QStringLiteral("--"), QStringLiteral("/"));
    if (!ModelDownloads::isValidId(spelled))
        return std::nullopt;
    return MarkerContent{spelled, false};
}

} // namespace

ModelDownloads::ModelDownloads(QString cacheRoot, QString markerFolder, QObject *parent)
    : QObject(parent)
    , m_cacheRoot(std::move(cacheRoot))
    , m_markerFolder(std::move(markerFolder))
{
    QDir().mkpath(m_markerFolder);
    refresh();
}

ModelDownloads::~ModelDownloads()
{
    // The transfers are children: they stop with the manager, and their completions are dropped with it.
    for (Running &running : m_running) {
        // Entries made by begin() have no transfer.
        if (running.transfer)
            running.transfer->disconnect(this);
    }
}

QString ModelDownloads::markerName(const QString &id)
{
    return flatRepositoryName(id);
}

bool ModelDownloads::isValidId(const QString &id)
{
    return isValidRepositoryId(id) || isSafeRevision(id);
}

// Returns false, without calling `completion`, when the id is already downloading. A true result
// means only that the download was taken on: it may have failed already, with `completion` called,
// before this returns.
bool ModelDownloads::start(const QString &id, const HubRequest &request, Completion completion)
{
    if (m_running.contains(id))
        return false;
    clearFailure(id);
    const Ticket ticket = ++m_nextTicket;
    auto *transfer = new HubDownload(m_cacheRoot, request, this);
    // The entry and the connections must be in place before transfer->start(), which can finish
    // synchronously on an invalid request.
    m_running.insert(id, {ticket, transfer, std::move(completion)});
    setDownloading(id, 0.0);
    connect(transfer, &HubDownload::progressChanged, this, [this, id, ticket](double fraction) {
        if (m_running.value(id).ticket == ticket)
            setDownloading(id, fraction);
    });
    connect(transfer, &HubDownload::finished, this,
            [this, id, ticket, transfer] { onTransferFinished(id, ticket, transfer); });
    transfer->start();
    return true;
}

void ModelDownloads::onTransferFinished(const QString &id, Ticket ticket, HubDownload *transfer)
{
    transfer->deleteLater();
    if (m_running.value(id).ticket != ticket)
        return; // cancelled: the entries are gone already, and a cancellation says nothing
    // The entry is taken out before `completion` runs, so the callback can start the same id
    // again.
    const Completion completion = m_running.take(id).completion;
    setDownloading(id, std::nullopt);
    const auto &result = transfer->result();
    if (!result) {
        if (result.error().isCancelled())
            return;
        failDownload(id, result.error().message);
        if (completion)
            completion(std::unexpected(result.error().message));
        return;
    }
    // The files are there but the marker could not be written, so the download is reported as
    // failed; markComplete() has just set m_lastError to the reason.
    if (!markComplete(id)) {
        if (completion)
            completion(std::unexpected(m_lastError.value_or(QString())));
        return;
    }
    if (completion)
        completion(*result);
}

// The entry goes first: the transfer's cancel() emits `finished` synchronously, and
// onTransferFinished() then finds no matching ticket, so `completion` is not called. Work
// registered through begin() is not stopped here; its later report() and end() calls are ignored.
void ModelDownloads::cancel(const QString &id)
{
    const Running running = m_running.take(id);
    setDownloading(id, std::nullopt);
    if (running.transfer)
        running.transfer->cancel();
}

// Registers work that the caller does itself. The ticket must be passed to report() and end(); no
// value means the id is already downloading.
std::optional<ModelDownloads::Ticket> ModelDownloads::begin(const QString &id)
{
    if (m_running.contains(id))
        return std::nullopt;
    clearFailure(id);
    const Ticket ticket = ++m_nextTicket;
    m_running.insert(id, {ticket, nullptr, {}});
    setDownloading(id, 0.0);
    return ticket;
}

void ModelDownloads::report(const QString &id, Ticket ticket, double fraction)
{
    if (m_running.contains(id) && m_running.value(id).ticket == ticket)
        setDownloading(id, fraction);
}

// Returns false for an outdated ticket and changes nothing then. An error with empty text ends the
// entry without recording a failure. True means the entry was closed, not that the marker was
// written.
bool ModelDownloads::end(const QString &id, Ticket ticket, const std::expected<void, QString> &outcome)
{
    if (!m_running.contains(id) || m_running.value(id).ticket != ticket)
        return false;
    m_running.remove(id);
    setDownloading(id, std::nullopt);
    if (outcome)
        markComplete(id);
    else if (!outcome.error().isEmpty())
        failDownload(id, outcome.error());
    return true;
}

std::optional<QString> ModelDownloads::writeMarker(const QString &id) const
{
    QDir().mkpath(m_markerFolder);
    // QSaveFile writes to a temporary file and replaces the marker only on commit(), so a failed
    // write leaves no half-written marker.
    QSaveFile marker(QDir(m_markerFolder).filePath(markerName(id)));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(id.toUtf8()) < 0 || !marker.commit())
        return marker.errorString();
    return std::nullopt;
}

bool ModelDownloads::markComplete(const QString &id)
{
    if (!isValidId(id)) {
        // An invalid id sets only the general last error, while a failed marker write is also
        // stored under the id.
        fail(tr("不是有效的模型名稱：%1").arg(id));
        return false;
    }
    if (const auto failure = writeMarker(id)) {
        failDownload(id, *failure);
        return false;
    }
    if (!m_completed.contains(id)) {
        m_completed.insert(id);
        emit completedChanged();
    }
    return true;
}

void ModelDownloads::removeMarker(const QString &id)
{
    if (!isValidId(id))
        return;
    QFile::remove(QDir(m_markerFolder).filePath(markerName(id)));
    if (m_completed.remove(id))
        emit completedChanged();
}

void ModelDownloads::fail(const QString &description)
{
    setLastError(tr("下載失敗：%1").arg(description));
}

std::optional<QString> ModelDownloads::failure(const QString &id) const
{
    const auto found = m_failures.constFind(id);
    return found == m_failures.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void ModelDownloads::failDownload(const QString &id, const QString &description)
{
    const QString text = tr("下載失敗：%1").arg(description);
    m_failures.insert(id, text);
    m_lastError = text;
    emit lastErrorChanged();
}

// The last error is shared by all ids, so a new download clears it even when it came from another
// one.
void ModelDownloads::clearFailure(const QString &id)
{
    const bool hadFailure = m_failures.remove(id);
    if (hadFailure || m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
}

void ModelDownloads::refresh()
{
    const QDir folder(m_markerFolder);
    QSet<QString> found;
    // Hidden files are included because a marker name that begins with a dot counts as hidden on
    // Unix. The list is complete before the loop, so rewriting markers does not disturb it.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const std::optional<MarkerContent> marker = readMarker(m_markerFolder, name);
        if (!marker)
            continue;
        // An earlier version's marker is written again in the current form; one that cannot be still counts.
        if (!marker->currentForm)
            writeMarker(marker->id);
        found.insert(marker->id);
    }
    if (found == m_completed)
        return;
    m_completed = found;
    emit completedChanged();
}

void ModelDownloads::setDownloading(const QString &id, std::optional<double> fraction)
{
    // Skips the signal when nothing changes. The default -1.0 equals no real fraction, so a first
    // report of 0.0 still gets through.
    if (fraction ? m_downloading.value(id, -1.0) == *fraction : !m_downloading.contains(id))
        return;
    if (fraction)
        m_downloading.insert(id, *fraction);
    else
        m_downloading.remove(id);
    emit downloadingChanged();
}

void ModelDownloads::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

} // namespace qelo::hub
