#pragma once

#include "llm/LLMProvider.h"
#include "llm/SettingsValues.h"
#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace qelo::text {

// What a summary needs of a stored transcript.
struct SummarySource
{
    QList<store::TranscriptSegment> segments;
    QString text;
    std::optional<QString> detectedLanguage;
    // The name shown for a speaker id; the id itself when not given.
    std::function<QString(const QString &)> speakerName;
};

// Writes a summary of a transcript from a template's instruction. A transcript longer than the model's budget
// is first condensed chunk by chunk into notes. Blocks while the model answers (for a worker thread); a stop
// request is honoured between requests and ends the summary as cancelled.
class Summarizer
{
public:
    Summarizer(std::function<std::shared_ptr<llm::LLMProvider>()> preferredProvider,
               std::function<llm::ChineseScript()> chineseScript);

    std::expected<QString, llm::LLMError> summarize(const SummarySource &transcript, const QString &templatePrompt,
                                                    std::stop_token stop = {}) const;
    // Whether a language model is there to write a summary now.
    bool hasLanguageModel() const { return m_preferredProvider && m_preferredProvider(); }

    static QString summaryOutputLanguage(const std::optional<QString> &detectedLanguage, llm::ChineseScript script);
    static QString systemPrompt(const QString &outputLanguage);
    static QString transcriptPromptText(const SummarySource &transcript);
    static QStringList splitIntoChunks(const QString &text, qsizetype budget);

private:
    std::function<std::shared_ptr<llm::LLMProvider>()> m_preferredProvider;
    std::function<llm::ChineseScript()> m_chineseScript;
};

} // namespace qelo::text
