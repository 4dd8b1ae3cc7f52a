#pragma once

#include "llm/LLMProvider.h"
#include "store/Record.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <memory>
#include <stop_token>

namespace qelo::store {
class StoreContext;
class SummaryTemplate;
class Transcript;
} // namespace qelo::store

namespace qelo::text {
class Summarizer;
}

namespace qelo::ui {

// Writes a transcript's summary from a template on a worker, one at a time. The result is stored in the
// transcript found again by its identity when the work is done, with the template's name, and saved; when
// the transcript was deleted meanwhile, or this object is gone (its view closed), nothing is written.
class SummaryGeneration : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // The summarizer must outlive every summary started here.
    SummaryGeneration(const text::Summarizer &summarizer, store::StoreContext &context, QObject *parent = nullptr);
    // Asks a running summary to stop; its result is dropped.
    ~SummaryGeneration() override;

    bool isBusy() const { return m_busy; }
    // Starts a summary; refused (false) while one runs.
    bool start(const store::Transcript &transcript, const store::SummaryTemplate &summaryTemplate);

signals:
    void busyChanged();
    // The summary is stored: the summary tab is to be shown.
    void succeeded();
    void failed(const QString &message);

private:
    using Result = std::expected<QString, llm::LLMError>;
    void finish(const store::RecordId &transcriptId, const QString &templateName, const Result &result);
    void setBusy(bool busy);

    const text::Summarizer &m_summarizer;
    QPointer<store::StoreContext> m_context;
    std::stop_source m_stop;
    bool m_busy = false;
};

} // namespace qelo::ui
