// The edits that change the number of cues: split, merge, insertion and deletion.
#include "subtitles/SubtitleEditor.h"

#include "common/CjkText.h"
#include "jobs/CueBuilder.h"
#include "subtitles/Characters.h"
#include "subtitles/ReadingLimits.h"

#include <algorithm>
#include <cmath>

namespace qelo::subtitles {

namespace {

using common::trimmedSpacesAndTabs;

constexpr double shortestSplittableCue = 0.4;
// A playhead this close to either end of the cue is ignored. In a cue of exactly 0.4 seconds no
// playhead is usable.
constexpr double splitMargin = 0.2;
constexpr qsizetype cjkSearchReach = 4;
constexpr QStringView cjkSplitMarks = u"，。！？；：、,.!?;: ";
constexpr double newCueLength = 2.0;
constexpr double shortestNewCue = 0.5;
constexpr double insertionEndMargin = 0.2;

// The nearest whole number within [0, limit]; a value that is not a number gives 0.
qsizetype nearestIndex(double value, qsizetype limit)
{
    // Written as a negation so that NaN, which fails any comparison, ends here too. The limit is
    // tested before the cast, as casting a double too large for the integer type is undefined.
    if (!(value > 0))
        return 0;
    return value >= double(limit) ? limit : static_cast<qsizetype>(std::round(value));
}

QString joined(const QStringList &characters, qsizetype from, qsizetype count = -1)
{
    return characters.mid(from, count).join(QString());
}

std::optional<QString> joinedTranslations(const std::optional<QString> &first, const std::optional<QString> &second)
{
    QStringList kept;
    // Empty translations are left out before joining, so two cues without one merge into a cue
    // that has none.
    for (const std::optional<QString> &translation : {first, second}) {
        if (translation && !translation->isEmpty())
            kept.append(*translation);
    }
    if (kept.isEmpty())
        return std::nullopt;
    if (kept.size() == 1)
        return kept.first();
    return common::joinCueText(kept[0], kept[1]);
}

} // namespace

qsizetype SubtitleEditor::snapSplitIndex(const QStringList &characters, qsizetype wanted)
{
    const qsizetype n = characters.size();
    // Keeps the split off both ends: of 10 characters, 0 becomes 1 and 12 becomes 9. A text of no
    // or one character gives 1, which can lie past its end.
    const qsizetype base = std::min(std::max<qsizetype>(n, 2) - 1, std::max<qsizetype>(wanted, 1));
    const bool cjkMode = isCJKText(characters.join(QString()));
    const auto isBoundary = [&](qsizetype p) {
        if (p <= 0 || p >= n)
            return false;
        const QString &last = characters[p - 1];
        // A break lies after its mark or space, so that character stays with the first half.
        return cjkMode ? cjkSplitMarks.contains(last) : isWhitespaceCharacter(last);
    };
    const qsizetype reach = cjkMode ? cjkSearchReach : n;
    // Searches outward, the earlier side first. In "one two three" the breaks are 4 and 8, and a
    // wanted 6 gives 4. CJK text is searched only four characters each way, other text over its
    // whole length.
    for (qsizetype d = 0; d <= reach; ++d) {
        if (isBoundary(base - d))
            return base - d;
        if (isBoundary(base + d))
            return base + d;
    }
    return base;
}

std::optional<QUuid> SubtitleEditor::splitCue(const QUuid &id, double playhead, std::optional<qsizetype> cursor)
{
    const std::optional<qsizetype> position = positionOf(id);
    if (!position)
        return std::nullopt;
    // A copy, since both halves are built from it and the edit then overwrites the cue in the
    // list.
    const store::TranscriptSegment cue = m_cues[*position];
    const double length = cue.end - cue.start;
    if (!std::isfinite(length) || length < shortestSplittableCue)
        return std::nullopt;

    const QStringList chars = characters(cue.text);
    const qsizetype n = chars.size();
    const bool playheadUsable = cue.start + splitMargin < playhead && playhead < cue.end - splitMargin;
    const bool cursorUsable = cursor && *cursor >= 1 && *cursor < n;

    qsizetype k = 0;
    double fraction = 0.5;
    // A usable cursor decides the text split exactly, without snapping, while a usable playhead
    // still decides the time.
    if (cursorUsable) {
        k = *cursor;
        fraction = double(k) / double(n);
    } else {
        const double wanted = playheadUsable ? (playhead - cue.start) / length : 0.5;
        k = snapSplitIndex(chars, nearestIndex(wanted * double(n), n));
        // Taken from the snapped position, so the translation is cut in the same proportion as the
        // text. "one two three" with the playhead halfway wants 6.5 of 13, rounds to 7, snaps to 8
        // and gives about 0.62.
        fraction = n == 0 ? 0.5 : double(k) / double(n);
    }
    // Only the time is held back: a cursor after 1 of 10 characters splits the time at 0.2, but
    // the translation at 0.1.
    const double heldFraction = std::clamp(fraction, 0.2, 0.8);
    const double splitTime = playheadUsable ? playhead : cue.start + length * heldFraction;
    const qsizetype h = std::min(k, n);

    store::TranscriptSegment head = cue;
    head.end = splitTime;
    head.words.reset();
    head.text = trimTrailingPunctuation(joined(chars, 0, h));

    // The first half is a copy and keeps the cue's id. This one is made anew, so the speaker has
    // to be carried over by hand.
    store::TranscriptSegment tail = store::TranscriptSegment::make(splitTime, cue.end, common::trimmedSpacesAndTabs(joined(chars, h)));
    tail.speaker = cue.speaker;

    if (cue.translation && !cue.translation->isEmpty()) {
        const QStringList translated = characters(*cue.translation);
        const qsizetype m = translated.size();
        const qsizetype tk = snapSplitIndex(translated, nearestIndex(fraction * double(m), m));
        head.translation = trimTrailingPunctuation(joined(translated, 0, tk));
        const QString rest = common::trimmedSpacesAndTabs(joined(translated, tk));
        if (!rest.isEmpty())
            tail.translation = rest;
    }

    recordChange(std::nullopt, [&](CueList &cues) {
        cues.edit(*position) = head;
        cues.insert(*position + 1, tail);
    });
    setSelection(tail.id);
    return tail.id;
}

void SubtitleEditor::mergeWithNext(const QUuid &id)
{
    const std::optional<qsizetype> position = positionOf(id);
    if (!position || *position + 1 >= m_cues.size())
        return;
    const store::TranscriptSegment next = m_cues[*position + 1];
    recordChange(std::nullopt, [&](CueList &cues) {
        store::TranscriptSegment &cue = cues.edit(*position);
        // The next cue may end first: merging 1.0 to 6.0 with 2.0 to 4.0 must keep 6.0.
        cue.end = std::max(cue.end, next.end);
        cue.text = common::joinCueText(cue.text, next.text);
        cue.words.reset();
        cue.translation = joinedTranslations(cue.translation, next.translation);
        // Removed after the last use of `cue`, which refers into the list being changed.
        cues.removeAt(*position + 1);
    });
    setSelection(id);
}

void SubtitleEditor::deleteCue(const QUuid &id)
{
    const std::optional<qsizetype> position = positionOf(id);
    if (!position)
        return;
    // The neighbour's id is read before the removal shifts the positions. Deleting the only cue
    // leaves no selection.
    std::optional<QUuid> next;
    if (*position + 1 < m_cues.size())
        next = m_cues[*position + 1].id;
    else if (*position > 0)
        next = m_cues[*position - 1].id;
    recordChange(std::nullopt, [&](CueList &cues) { cues.removeAt(*position); });
    setSelection(next);
}

QUuid SubtitleEditor::insertCue(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    // In a track of 10 seconds the latest wanted start is 9.8. A time inside a cue then moves to
    // that cue's end.
    double start = std::min(std::max(duration() - insertionEndMargin, 0.0), std::max(seconds, 0.0));
    if (const std::optional<store::TranscriptSegment> covering = cueAt(start))
        start = covering->end;
    const auto next = std::find_if(m_cues.begin(), m_cues.end(),
                                   [start](const store::TranscriptSegment &cue) { return cue.start >= start; });
    // Starting at 4.0, the cue ends at 5.0 if the next starts there, but at 4.5 if the next starts
    // at 4.2: the half second wins over the gap.
    const double end = next == m_cues.end()
                           ? start + newCueLength
                           : std::max(start + shortestNewCue, std::min(next->start, start + newCueLength));
    const store::TranscriptSegment cue = store::TranscriptSegment::make(start, end, QString());
    recordChange(std::nullopt, [&](CueList &cues) { cues.append(cue); });
    setSelection(cue.id);
    return cue.id;
}

} // namespace qelo::subtitles
