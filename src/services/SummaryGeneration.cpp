/*
 * Runs each summary on the global thread pool and brings its result back to this object's thread.
 * start() enters the transcript in m_running and hands the worker a stop token; a continuation
 * then calls finish(), which stores the text or reports the failure. Workers never touch
 * m_running: they share only the locked count in Workers, which stopAndWait() waits on. Because
 * stopAndWait() empties m_running first, a result that arrives later finds no entry and is
 * dropped.
 */
#include "services/SummaryGeneration.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "text/StoreSources.h"
#include "text/Summarizer.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

namespace qelo::services {

// The quit's wait for summaries is a worst case nobody should meet: the model hears the stop within a token.
constexpr std::chrono::seconds destructionBound{10};

struct SummaryGeneration::Workers
{
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

SummaryGeneration::SummaryGeneration(const text::Summarizer &summarizer, store::StoreContext &context,
                                     QObject *parent)
    : QObject(parent)
    , m_summarizer(summarizer)
    , m_context(&context)
    , m_workers(std::make_shared<Workers>())
{
}

SummaryGeneration::~SummaryGeneration()
{
    if (!stopAndWait(destructionBound))
        qWarning("A summary did not stop within %lld s of the end of the program.",
                 static_cast<long long>(destructionBound.count()));
}

bool SummaryGeneration::start(const store::Transcript &transcript, const store::SummaryTemplate &summaryTemplate)
{
    const store::RecordId transcriptId = transcript.persistentId();
    if (m_stopped || isBusy(transcriptId))
        return false;
    // Copies of a stop_source share one stop state, so a request through the entry in m_running
    // reaches this token too. The local copy stays usable even if a slot of busyChanged alters the
    // hash.
    const std::stop_source stop = m_running.insert(transcriptId, std::stop_source()).value();
    emit busyChanged(transcriptId);
    // Read now, so the name stored later is the one the summary was started with.
    const QString templateName = summaryTemplate.name();
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The continuation is in place before the work can finish.
    future.then(this, [this, transcriptId, templateName](const Result &result) {
        finish(transcriptId, templateName, result);
    });
    {
        // Counted before the pool gets the work, so stopAndWait() cannot see zero while a worker
        // is still queued.
        const std::lock_guard lock(m_workers->mutex);
        ++m_workers->running;
    }
    QThreadPool::globalInstance()->start([promise, &summarizer = m_summarizer, source = text::summarySourceOf(transcript),
                                          prompt = summaryTemplate.prompt(), stop = stop.get_token(),
                                          workers = m_workers] {
        promise->addResult(summarizer.summarize(source, prompt, stop));
        promise->finish();
        // The count falls only after summarize() has returned, so zero means that no worker is
        // still inside the summarizer.
        const std::lock_guard lock(workers->mutex);
        --workers->running;
        workers->ended.notify_all();
    });
    return true;
}

bool SummaryGeneration::stopAndWait(std::chrono::milliseconds bound)
{
    // Set before the signals below, so a slot that answers one by calling start() is refused.
    m_stopped = true;
    for (std::stop_source &stop : m_running)
        stop.request_stop();
    // Their results are dropped: the continuations run only while this object exists, and find no run.
    const QList<store::RecordId> stopped = m_running.keys();
    m_running.clear();
    for (const store::RecordId &transcript : stopped)
        emit busyChanged(transcript);
    std::unique_lock lock(m_workers->mutex);
    // Gives the predicate's final value: true at once when nothing runs, false when the bound
    // passes first.
    return m_workers->ended.wait_for(lock, bound, [this] { return m_workers->running == 0; });
}

std::optional<QString> SummaryGeneration::unavailableReason() const
{
    if (m_summarizer.hasLanguageModel())
        return std::nullopt;
    return llm::LLMError::unavailable().message;
}

void SummaryGeneration::finish(const store::RecordId &transcriptId, const QString &templateName, const Result &result)
{
    if (!m_running.remove(transcriptId))
        return; // stopped for the end of the program
    // Stays null for a failed summary, a context already destroyed or a transcript no longer
    // found.
    store::Transcript *transcript = result && m_context ? m_context->transcript(transcriptId) : nullptr;
    if (transcript) {
        transcript->setSummary(*result);
        transcript->setSummaryTemplateName(templateName);
        (void)m_context->save();
    }
    // Sent after the text is stored and the entry removed, so a listener sees the new summary and
    // isBusy() false.
    emit busyChanged(transcriptId);
    if (transcript)
        emit succeeded(transcriptId);
    else if (!result && result.error().kind != llm::LLMError::Kind::cancelled)
        emit failed(transcriptId, result.error().message);
}

} // namespace qelo::services
