/*
 * Edits a track's cues with undo and redo, and reports each difference as row signals.
 * recordChange takes a snapshot unless the edit joins the last one, applies the edit to a copy,
 * restores the order by start and hands the result to setCues; undo and redo reach setCues through
 * restoreSnapshot. After that the record is written at once, or left marked stale while writes are
 * deferred. cueAt and the short order check in recordChange both depend on the cues staying sorted
 * by start.
 */
#include "subtitles/SubtitleEditor.h"

#include "subtitles/MonotonicClock.h"

#include <QHash>
#include <QSet>


#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qelo::subtitles {

// An empty clock falls back to the steady clock. The last change starts at minus infinity, so the
// first edit is too far from it to be joined to anything.
SubtitleEditor::SubtitleEditor(SubtitleRecord &record, Clock clock, QObject *parent)
    : QObject(parent),
      m_record(record),
      m_clock(clock ? std::move(clock) : Clock(monotonicSeconds)),
      m_lastChange(-std::numeric_limits<double>::infinity())
{
    m_cues = CueList::fromList(record.segments());
    m_cues.sortByStart();
    m_translatedCues = std::count_if(m_cues.begin(), m_cues.end(), isTranslatedCue);
    m_style = decodeSubtitleStyle(record.subtitleStyleData());
}

SubtitleEditor::~SubtitleEditor()
{
    // Writes a change that deferral still holds back, so the record must outlive the editor.
    writeRecord();
}

void SubtitleEditor::writeRecord()
{
    // The flag is cleared before the write, so a call that comes back here during setCues does not
    // write again.
    if (!std::exchange(m_recordStale, false))
        return;
    m_record.setCues(m_cues);
}

void SubtitleEditor::setSelection(std::optional<QUuid> selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void SubtitleEditor::setStyle(SubtitleStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    emit styleChanged();
    m_record.setSubtitleStyleData(encodeSubtitleStyle(style));
}

double SubtitleEditor::duration() const
{
    return std::max(m_record.duration(), m_cues.isEmpty() ? 0.0 : m_cues.last().end);
}

bool SubtitleEditor::hasTranslation() const
{
    return m_translatedCues > 0;
}

std::optional<qsizetype> SubtitleEditor::indexOfCue(std::optional<QUuid> id) const
{
    // Ids removed by the latest change are answered here; otherwise each such lookup would scan
    // the whole list before failing.
    if (!id || m_lastRemoved.contains(*id))
        return std::nullopt;
    // Most lookups ask again for a cue found lately (the one being typed into, the playing one), or for a
    // neighbour of it after a split, a merge or an insertion.
    for (qsizetype slot = 0; slot < qsizetype(m_recentFinds.size()); ++slot) {
        const qsizetype found = m_recentFinds[size_t(slot)];
        for (const qsizetype near : {found, found + 1, found - 1}) {
            // A remembered position is only a hint. The id is compared each time, so positions
            // that an edit has shifted do no harm.
            if (near >= 0 && near < m_cues.size() && m_cues[near].id == *id)
                return rememberFound(near, slot);
        }
    }
    qsizetype position = 0;
    for (const store::TranscriptSegment &cue : m_cues) {
        if (cue.id == *id)
            return rememberFound(position, qsizetype(m_recentFinds.size()) - 1);
        ++position;
    }
    return std::nullopt;
}

// Puts `position` first among the recent finds, in place of the one in `slot`.
qsizetype SubtitleEditor::rememberFound(qsizetype position, qsizetype slot) const
{
    // The entries before `slot` move back by one, over the used one. With 5, 9, 20 and a hit in
    // slot 2 at position 20, the order becomes 20, 5, 9.
    std::move_backward(m_recentFinds.begin(), m_recentFinds.begin() + slot, m_recentFinds.begin() + slot + 1);
    m_recentFinds.front() = position;
    return position;
}

std::optional<store::TranscriptSegment> SubtitleEditor::selectedCue() const
{
    if (const std::optional<qsizetype> position = indexOfCue(m_selection))
        return m_cues[*position];
    return std::nullopt;
}

std::optional<store::TranscriptSegment> SubtitleEditor::cueAt(double seconds) const
{
    // NaN would fail both comparisons in the search and so return the middle cue.
    if (!std::isfinite(seconds))
        return std::nullopt;
    // The search looks 5 ms ahead: 1.996 already finds a cue that starts at 2.0, and 2.996 is past
    // one that ends at 3.0.
    const double p = seconds + 0.005;
    qsizetype lo = 0;
    qsizetype hi = m_cues.size() - 1;
    // Ends are exclusive, and a time in a gap gives nullopt. Where cues overlap, the first one the
    // search meets is returned.
    while (lo <= hi) {
        const qsizetype mid = (lo + hi) / 2;
        const store::TranscriptSegment &cue = m_cues[mid];
        if (p >= cue.end)
            lo = mid + 1;
        else if (p < cue.start)
            hi = mid - 1;
        else
            return cue;
    }
    return std::nullopt;
}

void SubtitleEditor::recordChange(const std::optional<QString> &key, const Edit &edit)
{
    const double now = m_clock();
    // The interval runs from the latest edit, not from the first of the run, so steady typing
    // stays one undo step however long it lasts. An edit without a key always starts a new step.
    const bool coalesces = key && m_lastKey && *m_lastKey == *key && now - m_lastChange <= coalescingInterval;
    // A joined edit needs no snapshot: the one taken before the run's first edit is still the
    // state to go back to.
    if (!coalesces) {
        if (m_undoStack.size() >= undoLimit)
            m_undoStack.removeFirst();
        m_undoStack.append(Snapshot{m_cues, m_selection});
        m_redoStack.clear();
    }
    m_lastKey = key;
    m_lastChange = now;

    CueList work = m_cues;
    edit(work);
    // Only the cues between the ends both lists share can be out of order: the rest was in order already.
    const auto [front, back] = CueList::commonEnds(m_cues, work);
    const auto byStart = [](const store::TranscriptSegment &a, const store::TranscriptSegment &b) {
        return a.start < b.start;
    };
    // The range takes in one unchanged cue on each side, as a changed cue can be out of order with
    // its neighbours. If only cue 4 of 10 changed, front is 4 and back is 5, so cues 3 to 5 are
    // checked.
    if (!std::is_sorted(work.begin() + std::max<qsizetype>(front - 1, 0),
                        work.begin() + std::min(work.size(), work.size() - back + 1), byStart))
        work.sortByStart();
    setCues(std::move(work));
    persistCues();
    updateUndoFlags();
}

void SubtitleEditor::undo()
{
    restoreSnapshot(m_undoStack, m_redoStack);
}

void SubtitleEditor::redo()
{
    restoreSnapshot(m_redoStack, m_undoStack);
}

void SubtitleEditor::restoreSnapshot(QList<Snapshot> &from, QList<Snapshot> &to)
{
    if (from.isEmpty())
        return;
    Snapshot snapshot = from.takeLast();
    to.append(Snapshot{m_cues, m_selection});
    setCues(std::move(snapshot.cues));
    // Set after the cues, so a listener that looks up the selected cue searches the restored list.
    setSelection(snapshot.selection);
    // Without this, the next edit with the same key could join a step from before the undo and
    // leave no snapshot of its own.
    m_lastKey.reset();
    persistCues();
    updateUndoFlags();
}

void SubtitleEditor::setCues(CueList cues)
{
    if (cues == m_cues)
        return;
    // The new list is in place before any signal goes out: a slot that reads the editor sees the
    // final cues, not the intermediate step that the signal describes.
    const CueList before = std::exchange(m_cues, std::move(cues));
    announceRowChanges(before);
    emit cuesChanged();
}

void SubtitleEditor::announceRowChanges(const CueList &before)
{
    // Only the rows between the ends both lists hold alike can have changed: a typed character or a split
    // looks at a few rows, whatever the length of the track.
    const auto [front, back] = CueList::commonEnds(before, m_cues);
    const auto oldWindow = std::ranges::subrange(before.begin() + front, before.end() - back);
    const auto newWindow = std::ranges::subrange(m_cues.begin() + front, m_cues.end() - back);
    // Cues outside the windows are alike in both lists, so the difference between the windows is
    // enough to correct the count.
    m_translatedCues += std::ranges::count_if(newWindow, isTranslatedCue) - std::ranges::count_if(oldWindow, isTranslatedCue);

    QHash<QUuid, qsizetype> oldRows;
    oldRows.reserve(oldWindow.size());
    for (qsizetype row = 0; const store::TranscriptSegment &cue : oldWindow)
        oldRows.insert(cue.id, row++);
    QSet<QUuid> kept;
    for (const store::TranscriptSegment &cue : newWindow) {
        if (oldRows.contains(cue.id))
            kept.insert(cue.id);
    }

    // Walk the window's ids from the old order to the new one, telling each step.
    QList<QUuid> rows;
    rows.reserve(oldWindow.size());
    for (const store::TranscriptSegment &cue : oldWindow)
        rows.append(cue.id);
    m_lastRemoved.clear();
    // Going from the back keeps the numbers of rows still to be visited: removing rows 1 and 3 is
    // told as 3, then 1.
    for (qsizetype row = rows.size() - 1; row >= 0; --row) {
        if (!kept.contains(rows[row])) {
            // Only a small removal is remembered; after a larger one the set stays empty and
            // indexOfCue has to scan.
            if (oldWindow.size() - kept.size() <= lastRemovedKept)
                m_lastRemoved.insert(rows[row]);
            emit cueRemoved(front + row, rows.takeAt(row));
        }
    }
    // `rows` now holds just the kept ids, and those before `target` are in their new order, so a
    // misplaced cue is found further on. From A B C to C A B takes one move, row 2 to row 0.
    qsizetype target = 0;
    for (const store::TranscriptSegment &cue : newWindow) {
        if (!kept.contains(cue.id))
            continue;
        if (rows[target] != cue.id) {
            const qsizetype from = rows.indexOf(cue.id, target);
            rows.move(from, target);
            emit cueMoved(front + from, front + target);
        }
        ++target;
    }
    // Going from the front makes each reported row final, since all rows before it are already in
    // place.
    for (qsizetype row = 0; const store::TranscriptSegment &cue : newWindow) {
        if (!kept.contains(cue.id)) {
            rows.insert(row, cue.id);
            emit cueInserted(front + row);
        }
        ++row;
    }
    // Content comes last, when row numbers match the new list. A cue that only moved is equal to
    // its old self and is not reported.
    for (qsizetype row = 0; const store::TranscriptSegment &cue : newWindow) {
        const auto old = oldRows.constFind(cue.id);
        if (old != oldRows.cend() && !(oldWindow[*old] == cue))
            emit cueChanged(front + row);
        ++row;
    }
}

void SubtitleEditor::persistCues()
{
    // Set before the call, because writeRecord returns at once without it; under deferral it stays
    // set for a later write.
    m_recordStale = true;
    if (!m_recordWritesDeferred)
        writeRecord();
}

void SubtitleEditor::updateUndoFlags()
{
    const bool canUndo = !m_undoStack.isEmpty();
    const bool canRedo = !m_redoStack.isEmpty();
    if (canUndo != m_canUndo) {
        m_canUndo = canUndo;
        emit canUndoChanged(canUndo);
    }
    if (canRedo != m_canRedo) {
        m_canRedo = canRedo;
        emit canRedoChanged(canRedo);
    }
}

} // namespace qelo::subtitles
