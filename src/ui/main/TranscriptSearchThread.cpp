/*
 * Runs store searches on a worker thread and posts their answers back through a mailbox object. A
 * shared counter numbers the searches: a queued search whose number is no longer the latest
 * returns at once, and a running one sees the same change through its cancelled callback.
 */
#include "ui/main/TranscriptSearchThread.h"

#include "common/Mailbox.h"

#include <QPointer>

#include <limits>

namespace qelo::ui {

class TranscriptSearchThread::Worker : public QObject
{
public:
    // Opened on the worker's thread at its first search and closed there when the thread ends.
    std::unique_ptr<store::TranscriptIdReader> reader;
};

TranscriptSearchThread::TranscriptSearchThread(const QString &path, bool searchIndexed)
    : m_path(path)
    , m_searchIndexed(searchIndexed)
{
    m_thread.setObjectName(QStringLiteral("transcript search"));
    m_worker = new Worker;
    m_worker->moveToThread(&m_thread);
    // The deferred deletion still runs on the ending thread, so the worker's reader is destroyed
    // where it was used.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

TranscriptSearchThread::~TranscriptSearchThread()
{
    // Searches still waiting are dropped; the running one ends on its own.
    m_latest->store(std::numeric_limits<quint64>::max());
    m_thread.quit();
    // The worker must be finished before the members go, because destroying a QThread that is
    // still running aborts the program.
    m_thread.wait();
}

void TranscriptSearchThread::search(const store::TranscriptQuery &query, const QString &containing,
                                    QObject *receiver, std::function<void(const Result &, bool complete)> done)
{
    const quint64 generation = ++*m_latest;
    // The captures are evaluated on the calling thread, so the mailbox is made there; the body
    // runs on m_thread.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, path = m_path, indexed = m_searchIndexed,
                                         latest = m_latest, generation, query, containing,
                                         receiver = QPointer(receiver), mailbox = makeMailbox(),
                                         done = std::move(done)] {
        if (latest->load() != generation)
            return; // a later search was asked for meanwhile
        if (!worker->reader)
            worker->reader = std::make_unique<store::TranscriptIdReader>(path, indexed);
        const auto answer = [&](Result result, bool complete) {
            QMetaObject::invokeMethod(mailbox.get(), [receiver, mailbox, done, complete, result = std::move(result)] {
                if (receiver)
                    done(result, complete);
            });
        };
        // If searches 2 and 3 are asked for while 1 runs, this turns true for 1, 2 returns at its
        // first check, and 3 runs.
        const auto superseded = [&] { return latest->load() != generation; };
        const store::SearchSteps steps{
            .firstPageSize = firstPageSize,
            .firstPage = [&](const QList<store::RecordId> &page) { answer(page, false); },
            .cancelled = superseded,
        };
        // The step callbacks capture locals by reference, so they are valid only during this call.
        Result result = worker->reader->transcriptIds(query, containing, steps);
        if (!superseded())
            answer(std::move(result), true);
    });
}

} // namespace qelo::ui
