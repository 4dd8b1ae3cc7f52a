#pragma once

#include "hub/HubDownload.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

namespace qelo::hub {

// The downloads of one kind of model (language models, speech models, Whisper models, the speaker networks):
// fetches a repository's files into the hub cache, keeps each running download's progress as a fraction,
// cancels silently, keeps the text of the last failure, and writes a completion marker once a download has
// finished and been verified. A model counts as downloaded exactly while its marker is there.
//
// A marker is a file in the kind's marker folder named after the model id ("/" written as "--") that holds
// the id itself, written whole or not at all. Markers of earlier versions were empty; they are read by their
// name and rewritten in the current form.
//
// Lives on the main thread; every signal and callback comes on it.
class ModelDownloads : public QObject
{
    Q_OBJECT

public:
    // Called once when a download through `start` ends: with the snapshot folder after the marker was written,
    // or with the failure's description. Never called after a cancel or once the manager is gone.
    using Completion = std::function<void(const std::expected<QString, QString> &snapshot)>;
    // Names one download run by the caller itself (see `begin`).
    using Ticket = quint64;

    ModelDownloads(QString cacheRoot, QString markerFolder, QObject *parent = nullptr);
    ~ModelDownloads() override;

    const QString &cacheRoot() const { return m_cacheRoot; }
    const QString &markerFolder() const { return m_markerFolder; }
    // The marker's file name: the id with every "/" replaced by "--".
    static QString markerName(const QString &id);
    // A repository id "owner/name", or a plain name such as a Whisper model's.
    static bool isValidId(const QString &id);

    // Model id → fraction done, for each download in progress.
    QMap<QString, double> downloading() const { return m_downloading; }
    bool isDownloading(const QString &id) const { return m_running.contains(id); }
    QSet<QString> completed() const { return m_completed; }
    bool isComplete(const QString &id) const { return m_completed.contains(id); }
    // "下載失敗：…" of the last failed download; cleared when the next one starts.
    std::optional<QString> lastError() const { return m_lastError; }
    // "下載失敗：…" of the last failed download of `id`; cleared when the next download of `id` starts.
    std::optional<QString> failure(const QString &id) const;

    // Fetches `request` into the hub cache for model `id`. Does nothing (and returns false) while `id`
    // downloads already.
    bool start(const QString &id, const HubRequest &request, Completion completion = {});
    // Stops the download of `id` at once and without a word; a partial file stays for a later resume.
    void cancel(const QString &id);

    // The same bookkeeping for a download the caller runs itself, on any thread: `begin` answers none while
    // `id` downloads already; `report` and `end` called from the main thread with a ticket that a cancel or a
    // later start made stale change nothing. `end` writes the marker on success and keeps the failure
    // otherwise (an empty description says nothing); it answers whether the ticket was still current.
    std::optional<Ticket> begin(const QString &id);
    void report(const QString &id, Ticket ticket, double fraction);
    bool end(const QString &id, Ticket ticket, const std::expected<void, QString> &outcome);

    // Writes the marker of `id` (for files found complete without one); false with the last error set when
    // it cannot be written.
    bool markComplete(const QString &id);
    void removeMarker(const QString &id);
    // Sets the last error to "下載失敗：" + `description`.
    void fail(const QString &description);
    // Reads the marker folder again, rewriting markers of the earlier form.
    void refresh();

signals:
    void downloadingChanged();
    void completedChanged();
    void lastErrorChanged();

private:
    struct Running
    {
        Ticket ticket = 0;
        QPointer<HubDownload> transfer;
        Completion completion;
    };

    void onTransferFinished(const QString &id, Ticket ticket, HubDownload *transfer);
    void setDownloading(const QString &id, std::optional<double> fraction);
    void setLastError(std::optional<QString> error);
    // Keeps the failure of a download of `id`, as its own and as the last error.
    void failDownload(const QString &id, const QString &description);
    void clearFailure(const QString &id);
    // The failure's description, or none.
    std::optional<QString> writeMarker(const QString &id) const;

    QString m_cacheRoot;
    QString m_markerFolder;
    QMap<QString, double> m_downloading;
    QHash<QString, Running> m_running;
    QSet<QString> m_completed;
    std::optional<QString> m_lastError;
    QHash<QString, QString> m_failures;
    Ticket m_nextTicket = 0;
};

} // namespace qelo::hub
