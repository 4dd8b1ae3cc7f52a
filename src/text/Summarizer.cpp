/*
 * Builds prompts from a transcript and gets a summary from a language model in one or more
 * requests. The system instructions are made once and go with each request. The transcript becomes
 * lines with time and speaker; if they exceed the budget they are split, condensed into notes, and
 * the notes merged when still too long. The first request that fails ends the run with its error,
 * and partial notes are discarded.
 */
#include "text/Summarizer.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"
#include "common/TimeText.h"
#include "text/ChineseScript.h"

#include <algorithm>

namespace qelo::text {

namespace {

struct SpeakerTurn
{
    std::optional<QString> speaker;
    // The start of the first segment in the turn; segments joined later do not move it.
    double start = 0;
    QString text;
};

// Consecutive segments of one speaker form a turn; a segment without a speaker is a turn of its own.
QList<SpeakerTurn> speakerTurns(const QList<store::TranscriptSegment> &segments)
{
    QList<SpeakerTurn> turns;
    for (const store::TranscriptSegment &segment : segments) {
        // Two empty optionals compare equal, so without the test of segment.speaker neighbouring
        // segments of unknown speakers would merge into one turn.
        if (!turns.isEmpty() && segment.speaker && turns.last().speaker == segment.speaker) {
            turns.last().text = common::joinCueText(turns.last().text, segment.text);
            continue;
        }
        turns.append({segment.speaker, segment.start, segment.text});
    }
    return turns;
}

} // namespace

Summarizer::Summarizer(std::function<std::shared_ptr<llm::LLMProvider>()> preferredProvider,
                       std::function<llm::ChineseScript()> chineseScript)
    : m_preferredProvider(std::move(preferredProvider)), m_chineseScript(std::move(chineseScript))
{
}

QString Summarizer::summaryOutputLanguage(const std::optional<QString> &detectedLanguage, llm::ChineseScript script)
{
    // A missing language equals neither code, so it falls through to Chinese, as does any language
    // other than these two.
    if (detectedLanguage == u"en")
        return QStringLiteral("English");
    if (detectedLanguage == u"ja")
        return QStringLiteral("日本語");
    switch (llm::resolved(script)) {
    case llm::ChineseScript::simplified: return QStringLiteral("简体中文");
    case llm::ChineseScript::traditionalTW: return QStringLiteral("繁體中文（台灣用語）");
    default: return QStringLiteral("繁體中文（香港書面語）");
    }
}

// The instructions are in Chinese whatever the output language is; only the language name changes,
// which is why the text insists that it overrides the language of the template.
QString Summarizer::systemPrompt(const QString &outputLanguage)
{
    return QStringLiteral("你是專業的會議記錄員。輸出語言：") + outputLanguage
           + QStringLiteral("——標題和內文都必須用這種語言，即使下面的範本是用其他語言寫的。\n"
                            "嚴格規則：\n"
                            "1. 只寫逐字稿中明確說過的內容。不要推測、補充或加入常識。\n"
                            "2. 提到某人時，用逐字稿中的名字（例如說話者名稱）；不要改稱為「成員」「團隊」等。\n"
                            "3. 待辦事項只列出有人明確答應要做、或被明確要求去做的事。逐字稿中有說出的負責人和期限要照寫；"
                            "只有沒說出的才寫「未定」，不要自行定出日期。\n"
                            "4. 寧可少寫，也不要寫錯。");
}

QString Summarizer::transcriptPromptText(const SummarySource &transcript)
{
    if (transcript.segments.isEmpty())
        return transcript.text;
    QStringList lines;
    for (const SpeakerTurn &turn : speakerTurns(transcript.segments)) {
        // A negative start is shown as zero.
        QString line = u'[' + common::clockText(std::max(turn.start, 0.0)) + QStringLiteral("] ");
        if (turn.speaker)
            line += (transcript.speakerName ? transcript.speakerName(*turn.speaker) : *turn.speaker) + u'：';
        lines.append(line + turn.text);
    }
    return lines.join(u'\n');
}

// Packs whole lines greedily and never cuts one, so a line longer than the budget becomes an
// oversized chunk. The extra 1 counts the line break: with a budget of 10, lines of 4, 5 and 3
// characters give 4 + 5 + 1 = 10, which fits, and the third line opens a second chunk. Empty text
// gives no chunks, and blank lines at the start of a chunk are dropped.
QStringList Summarizer::splitIntoChunks(const QString &text, qsizetype budget)
{
    QStringList chunks;
    QString chunk;
    qsizetype chunkLength = 0;
    for (const QString &line : text.split(u'\n')) {
        const qsizetype lineLength = common::graphemeCount(line);
        if (!chunk.isEmpty() && chunkLength + lineLength + 1 > budget) {
            chunks.append(chunk);
            chunk.clear();
            chunkLength = 0;
        }
        if (chunk.isEmpty()) {
            chunk = line;
            chunkLength = lineLength;
        } else {
            chunk += u'\n' + line;
            chunkLength += 1 + lineLength;
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

std::expected<QString, llm::LLMError> Summarizer::summarize(const SummarySource &transcript,
                                                            const QString &templatePrompt, std::stop_token stop) const
{
    // Held for the whole run, so the provider stays alive through all requests even if the
    // preference changes meanwhile.
    const std::shared_ptr<llm::LLMProvider> provider = m_preferredProvider ? m_preferredProvider() : nullptr;
    if (!provider)
        return std::unexpected(llm::LLMError::unavailable());
    const llm::ChineseScript script = m_chineseScript ? m_chineseScript() : llm::ChineseScript::followSystem;
    const QString instructions = systemPrompt(summaryOutputLanguage(transcript.detectedLanguage, script));
    const auto ask = [&](const QString &prompt) -> llm::Reply {
        // Checked before each request, so a stop between two chunks does not start another one.
        // The token is also handed to the provider.
        if (stop.stop_requested())
            return std::unexpected(llm::LLMError::cancelled());
        return provider->generate(instructions, prompt, stop);
    };

    const QString text = transcriptPromptText(transcript);
    // What the context leaves after the template and a fixed 400, but at least 1200. A context of
    // 8000 with a template of 600 gives 7000; a context of 1500 with one of 300 would give 800 and
    // is raised to 1200.
    const qsizetype budget =
        std::max<qsizetype>(provider->contextCharacters() - common::graphemeCount(templatePrompt) - 400, 1200);
    QString body = text;
    if (common::graphemeCount(text) > budget) {
        const QStringList chunks = splitIntoChunks(text, budget);
        QStringList notes;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            // The chunk is appended after both arg calls; passed in earlier, a "%2" in the
            // transcript itself would be taken for a placeholder.
            const llm::Reply note = ask(QStringLiteral("以下是一個會議逐字稿的第 %1／%2 部分。把它濃縮成重點筆記，"
                                                       "保留說話者、數字、決定、負責人及期限。只輸出筆記。\n\n")
                                            .arg(i + 1)
                                            .arg(chunks.size())
                                        + chunks[i]);
            if (!note)
                return std::unexpected(note.error());
            notes.append(*note);
        }
        body = notes.join(QStringLiteral("\n\n"));
        if (common::graphemeCount(body) > budget) {
            // The notes are cut to the budget before merging, so whatever lies beyond it does not
            // reach the model.
            const llm::Reply merged =
                ask(QStringLiteral("把以下筆記合併成一份精簡的重點筆記，保留所有決定及待辦事項：\n\n")
                    + common::graphemePrefix(body, budget));
            if (!merged)
                return std::unexpected(merged.error());
            body = *merged;
        }
    }
    const llm::Reply summary = ask(templatePrompt + QStringLiteral("\n\n---\n") + body);
    if (!summary)
        return std::unexpected(summary.error());
    return convertScript(*summary, script);
}

} // namespace qelo::text
