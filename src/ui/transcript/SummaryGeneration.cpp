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
    m_stop.request_stop();
}

bool SummaryGeneration::start(const store::Transcript &transcript, const store::SummaryTemplate &summaryTemplate)
{
    if (m_busy)
        return false;
    setBusy(true);
    m_stop = std::stop_source();
    const store::RecordId transcriptId = transcript.persistentId();
    const QString templateName = summaryTemplate.name();
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, &summarizer = m_summarizer, source = text::summarySourceOf(transcript),
                                          prompt = summaryTemplate.prompt(), stop = m_stop.get_token()] {
        promise->addResult(summarizer.summarize(source, prompt, stop));
        promise->finish();
    });
    future.then(this, [this, transcriptId, templateName](const Result &result) {
        finish(transcriptId, templateName, result);
    });
    return true;
}

void SummaryGeneration::finish(const store::RecordId &transcriptId, const QString &templateName, const Result &result)
{
    setBusy(false);
    if (!result) {
        if (result.error().kind != llm::LLMError::Kind::cancelled)
            emit failed(result.error().message);
        return;
    }
    store::Transcript *transcript = m_context ? m_context->transcript(transcriptId) : nullptr;
    if (!transcript)
        return;
    transcript->setSummary(*result);
    transcript->setSummaryTemplateName(templateName);
    (void)m_context->save();
    emit succeeded();
}

void SummaryGeneration::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

} // namespace qelo::ui
