/*
 * Runs summaries on the global thread pool and brings each result back to this object's thread.
 * start files a stop source under the transcript's id, gathers the input and queues the work;
 * finish, reached through the future's continuation, removes that entry, stores the text and emits
 * the signals.
 */
#include "ui/transcript/SummaryGeneration.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "text/StoreSources.h"
#include "text/Summarizer.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

namespace qelo::ui {

SummaryGeneration::SummaryGeneration(const text::Summarizer &summarizer, store::StoreContext &context,
                                     QObject *parent)
    : QObject(parent)
    , m_summarizer(summarizer)
    , m_context(&context)
{
}

SummaryGeneration::~SummaryGeneration()
{
    // Only asks and does not wait, so a worker may still be using the summarizer after this
    // returns.
    for (std::stop_source &stop : m_running)
        stop.request_stop();
}

bool SummaryGeneration::start(const store::Transcript &transcript, const store::SummaryTemplate &summaryTemplate)
{
    const store::RecordId transcriptId = transcript.persistentId();
    if (isBusy(transcriptId))
        return false;
    // Copies of a stop source share one state, so the worker's token sees a stop requested through
    // the map's entry.
    const std::stop_source stop = m_running.insert(transcriptId, std::stop_source()).value();
    emit busyChanged(transcriptId);
    const QString templateName = summaryTemplate.name();
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // The continuation is in place before the work can finish.
    future.then(this, [this, transcriptId, templateName](const Result &result) {
        finish(transcriptId, templateName, result);
    });
    // Source and prompt are worked out in the capture list, before the work is queued. The
    // summarizer is captured by itself because this object may be gone when the worker runs.
    QThreadPool::globalInstance()->start([promise, &summarizer = m_summarizer, source = text::summarySourceOf(transcript),
                                          prompt = summaryTemplate.prompt(), stop = stop.get_token()] {
        promise->addResult(summarizer.summarize(source, prompt, stop));
        promise->finish();
    });
    return true;
}

void SummaryGeneration::finish(const store::RecordId &transcriptId, const QString &templateName, const Result &result)
{
    // Removed before busyChanged goes out, so that a listener asking isBusy already gets false.
    m_running.remove(transcriptId);
    store::Transcript *transcript = result && m_context ? m_context->transcript(transcriptId) : nullptr;
    if (transcript) {
        transcript->setSummary(*result);
        transcript->setSummaryTemplateName(templateName);
        (void)m_context->save();
    }
    emit busyChanged(transcriptId);
    // A finished summary whose transcript is gone emits neither signal, and neither does a
    // cancelled one.
    if (transcript)
        emit succeeded(transcriptId);
    else if (!result && result.error().kind != llm::LLMError::Kind::cancelled)
        emit failed(transcriptId, result.error().message);
}

} // namespace qelo::ui
