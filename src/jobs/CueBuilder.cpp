/*
 * Turns transcript segments into subtitle cues. `cues` derives a line limit from each segment's
 * script and hands a segment that exceeds it in characters, or runs too long, to `cuesFromWords`
 * when it has word timings; otherwise the segment stays one cue. `cuesFromWords` collects words
 * until a limit or a sentence mark closes the cue, and `flush` takes the cue's times from the
 * first and last word collected.
 */
#include "jobs/CueBuilder.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"
#include "common/ScriptKind.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace qelo::jobs {

namespace {

constexpr QStringView sentenceMarks = u"。！？.!?，,";

bool endsWithSentenceMark(const QString &text)
{
    return !text.isEmpty() && sentenceMarks.contains(text.back());
}

void flush(QList<store::TranscriptWord> &pending, const QString &text, QList<Cue> &out)
{
    // Lets the closing flush after the loop run even when the last word has just completed a cue.
    if (pending.isEmpty())
        return;
    out.append(Cue{pending.first().start, pending.last().end, text, std::nullopt});
    pending.clear();
}

} // namespace

bool isCJKText(QStringView text)
{
    const QString letters = common::lettersOnly(text);
    if (letters.isEmpty())
        return false;
    // Scalars are counted instead of UTF-16 units, so an ideograph stored as a surrogate pair
    // weighs as one letter. With 2 of 5 letters CJK the share is exactly 0.4 and the answer is
    // false; 3 of 6 gives true.
    const double letterCount = letters.toUcs4().size();
    const double cjkCount = common::cjkOnly(letters).toUcs4().size();
    return cjkCount / letterCount > 0.4;
}

qint64 usableLineBase(qint64 base)
{
    return std::clamp<qint64>(base, 1, largestLineBase);
}

bool keepsBaseLineLength(QStringView text)
{
    return isCJKText(text) || detectScript(text) == ScriptKind::korean;
}

qsizetype maxLineLength(const QString &text, qint64 base)
{
    const qint64 usable = usableLineBase(base);
    if (keepsBaseLineLength(text))
        return usable;
    return static_cast<qsizetype>(static_cast<double>(usable) * 2.3);
}

QList<Cue> cuesFromWords(const QList<store::TranscriptWord> &words, qsizetype limit, double maxDuration)
{
    const qsizetype half = limit / 2;
    QList<store::TranscriptWord> pending;
    QList<Cue> out;
    // The pending text grows by one word at a time: only the seam with the last scalar is joined again, and
    // only the clusters from the last one on are counted again, so a cue costs time in its length.
    QString text;
    qsizetype settledClusters = 0; // clusters before `lastCluster`, which appending cannot change
    qsizetype lastCluster = 0;
    for (const store::TranscriptWord &word : words) {
        if (pending.isEmpty()) {
            text.clear();
            settledClusters = 0;
            lastCluster = 0;
        }
        pending.append(word);
        // Two units when the text ends in a surrogate pair, so that the join is not handed half a
        // character.
        const qsizetype seam = text.isEmpty() ? 0 : (text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
        const QString joinedSeam = common::joinCueText(QStringView(text).last(seam), word.text);
        text.chop(seam);
        text += joinedSeam;
        lastCluster = std::min(lastCluster, text.size());
        const QString tail = text.sliced(lastCluster);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
        qsizetype tailClusters = 0;
        qsizetype lastStart = 0;
        for (qsizetype from = 0; finder.toNextBoundary() >= 0; from = finder.position()) {
            ++tailClusters;
            lastStart = from;
        }
        // Example: "abc" counts 3 clusters, 2 of them settled, and `lastCluster` becomes 2. If the
        // next join gives "abc de", the tail "c de" has 4 clusters and the length is 2 + 4 = 6.
        // The last cluster stays open because a combining mark in the next word could still extend
        // it.
        const qsizetype length = settledClusters + tailClusters;
        if (tailClusters > 0) {
            settledClusters += tailClusters - 1;
            lastCluster += lastStart;
        }
        const double duration = word.end - pending.first().start;
        // The word is already in `pending`, so a cue can run past either limit by its last word.
        // With a limit of 41, a mark closes the cue from 20 characters on.
        if (length >= limit || duration >= maxDuration)
            flush(pending, text, out);
        else if (endsWithSentenceMark(word.text) && length >= half)
            flush(pending, text, out);
    }
    flush(pending, text, out);
    return out;
}

QList<Cue> cues(const QList<store::TranscriptSegment> &segments, int maxChars, bool includeTranslation,
                double maxDuration)
{
    QList<Cue> result;
    for (const store::TranscriptSegment &segment : segments) {
        const qsizetype limit = maxLineLength(segment.text, maxChars);
        const bool hasWords = segment.words && !segment.words->isEmpty();
        // A segment of exactly `limit` characters stays whole.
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
