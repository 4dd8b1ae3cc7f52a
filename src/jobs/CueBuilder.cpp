#include "jobs/CueBuilder.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"

#include <algorithm>

namespace qelo::jobs {

namespace {

constexpr QStringView sentenceMarks = u"。！？.!?，,";

bool endsWithSentenceMark(const QString &text)
{
    return !text.isEmpty() && sentenceMarks.contains(text.back());
}

QString joinedText(const QList<store::TranscriptWord> &words)
{
    QString text;
    for (const store::TranscriptWord &word : words)
        text = common::joinCueText(text, word.text);
    return text;
}

void flush(QList<store::TranscriptWord> &pending, QList<Cue> &out)
{
    if (pending.isEmpty())
        return;
    out.append(Cue{pending.first().start, pending.last().end, joinedText(pending), std::nullopt});
    pending.clear();
}

} // namespace

bool isCJKText(QStringView text)
{
    const QString letters = common::lettersOnly(text);
    if (letters.isEmpty())
        return false;
    const double letterCount = letters.toUcs4().size();
    const double cjkCount = common::cjkOnly(letters).toUcs4().size();
    return cjkCount / letterCount > 0.4;
}

qsizetype cueCharacterLimit(QStringView text, int maxChars)
{
    const int base = std::max(maxChars, 1);
    if (isCJKText(text))
        return base;
    return static_cast<qsizetype>(static_cast<double>(base) * 2.3);
}

QList<Cue> cuesFromWords(const QList<store::TranscriptWord> &words, qsizetype limit, double maxDuration)
{
    const qsizetype half = limit / 2;
    QList<store::TranscriptWord> pending;
    QList<Cue> out;
    for (const store::TranscriptWord &word : words) {
        pending.append(word);
        const qsizetype length = common::graphemeCount(joinedText(pending));
        const double duration = word.end - pending.first().start;
        if (length >= limit || duration >= maxDuration)
            flush(pending, out);
        else if (endsWithSentenceMark(word.text) && length >= half)
            flush(pending, out);
    }
    flush(pending, out);
    return out;
}

QList<Cue> cues(const QList<store::TranscriptSegment> &segments, int maxChars, bool includeTranslation,
                double maxDuration)
{
    QList<Cue> result;
    for (const store::TranscriptSegment &segment : segments) {
        const qsizetype limit = cueCharacterLimit(segment.text, maxChars);
        const bool hasWords = segment.words && !segment.words->isEmpty();
        const bool tooLong = common::graphemeCount(segment.text) > limit || segment.end - segment.start > maxDuration;
        QList<Cue> pieces;
        if (hasWords && tooLong)
            pieces = cuesFromWords(*segment.words, limit, maxDuration);
        else
            pieces.append(Cue{segment.start, segment.end, common::trimmedSpacesAndTabs(segment.text), std::nullopt});
        if (includeTranslation && segment.translation && !pieces.isEmpty())
            pieces.first().translation = segment.translation;
        result.append(pieces);
    }
    result.removeIf([](const Cue &cue) { return common::trimmedSpacesAndTabs(cue.text).isEmpty(); });
    return result;
}

} // namespace qelo::jobs
