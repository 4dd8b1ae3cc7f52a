#pragma once

#include "store/StoreContext.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace qelo::ui {

// Searches a store file on a thread of its own, through its own read-only connection, so that the thread asking
// never waits for the store. Searches run one after another in the order asked; a search asked for replaces the
// one waiting and ends the running one at its next step, so quick keystrokes cost a step each at most. A search
// tells its first page as soon as it is known, then the whole list. Results come back on the asking thread, to
// the object that asked while it lives. Destroying the searcher waits for the running search's step.
class TranscriptSearchThread
{
public:
    using Result = std::expected<QList<store::RecordId>, store::StoreError>;

    // `searchIndexed`: whether the file holds a current search index (StoreContext::hasSearchIndex()).
    TranscriptSearchThread(const QString &path, bool searchIndexed);
    ~TranscriptSearchThread();
    TranscriptSearchThread(const TranscriptSearchThread &) = delete;
    TranscriptSearchThread &operator=(const TranscriptSearchThread &) = delete;

    // Transcripts of a search's first page, enough to fill a tall window.
    static constexpr qsizetype firstPageSize = 100;

    // Looks for the transcripts of `query` containing `containing`; `done` runs later on this thread with the
    // first page (`complete` false; not for every search) and then with everything found (`complete` true),
    // unless `receiver` is gone by then or a later search was asked for.
    void search(const store::TranscriptQuery &query, const QString &containing, QObject *receiver,
                std::function<void(const Result &, bool complete)> done);

private:
    class Worker;

    QString m_path;
    bool m_searchIndexed = false;
    QThread m_thread;
    Worker *m_worker = nullptr; // lives on m_thread, deleted there when it ends
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace qelo::ui
