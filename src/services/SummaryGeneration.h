#pragma once

#include "llm/LLMProvider.h"
#include "store/Record.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

namespace qelo::store {
class StoreContext;
class SummaryTemplate;
class Transcript;
} // namespace qelo::store

namespace qelo::text {
class Summarizer;
}

namespace qelo::services {

// Writes transcripts' summaries from templates on workers, one at a time per transcript. It lives as long as
// the program's services, not as long as a view: a summary goes on when the view that started it closes, and a
// view opened on the transcript later finds it running or done. The result is stored in the transcript found
// again by its identity when the work is done, with the template's name, and saved; when the transcript was
// deleted meanwhile, nothing is written.
class SummaryGeneration : public QObject
{
    Q_OBJECT

public:
    // The summarizer must outlive every summary started here.
    SummaryGeneration(const text::Summarizer &summarizer, store::StoreContext &context, QObject *parent = nullptr);
    // Stops the running summaries and waits for them (see stopAndWait), so none outlives the summarizer.
    ~SummaryGeneration() override;

    bool isBusy(const store::RecordId &transcript) const { return m_running.contains(transcript); }
    // Why no summary can be written now (no language model), or none when one can.
    std::optional<QString> unavailableReason() const;
    // Starts a summary of `transcript`; refused (false) while one of it runs, and after stopAndWait().
    bool start(const store::Transcript &transcript, const store::SummaryTemplate &summaryTemplate);

    // For the end of the program: asks every running summary to stop, drops their results and waits, at most
    // `bound`, until their workers have let go of the summarizer and the language model. True when none runs
    // any more.
    bool stopAndWait(std::chrono::milliseconds bound);

signals:
    void busyChanged(const qelo::store::RecordId &transcript);
    // The summary is stored: the summary tab is to be shown.
    void succeeded(const qelo::store::RecordId &transcript);
    void failed(const qelo::store::RecordId &transcript, const QString &message);

private:
    using Result = std::expected<QString, llm::LLMError>;
    struct Workers;
    void finish(const store::RecordId &transcriptId, const QString &templateName, const Result &result);

    const text::Summarizer &m_summarizer;
    QPointer<store::StoreContext> m_context;
    QHash<store::RecordId, std::stop_source> m_running;
    // How many workers still run; shared with them, since a worker ends after this object may be gone.
    std::shared_ptr<Workers> m_workers;
    bool m_stopped = false;
};

} // namespace qelo::services
