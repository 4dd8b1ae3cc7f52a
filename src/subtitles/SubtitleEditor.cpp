#include "subtitles/SubtitleEditor.h"

#include "subtitles/MonotonicClock.h"

#include <QHash>
#include <QSet>


#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qelo::subtitles {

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
    writeRecord();
}

void SubtitleEditor::writeRecord()
{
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
    if (!id)
        return std::nullopt;
    for (qsizetype i = 0; i < m_cues.size(); ++i) {
        if (m_cues[i].id == *id)
            return i;
    }
    return std::nullopt;
}

std::optional<store::TranscriptSegment> SubtitleEditor::selectedCue() const
{
    if (const std::optional<qsizetype> position = indexOfCue(m_selection))
        return m_cues[*position];
    return std::nullopt;
}

std::optional<store::TranscriptSegment> SubtitleEditor::cueAt(double seconds) const
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double p = seconds + 0.005;
    qsizetype lo = 0;
    qsizetype hi = m_cues.size() - 1;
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
    const bool coalesces = key && m_lastKey && *m_lastKey == *key && now - m_lastChange <= coalescingInterval;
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
    setSelection(snapshot.selection);
    m_lastKey.reset();
    persistCues();
    updateUndoFlags();
}

void SubtitleEditor::setCues(CueList cues)
{
    if (cues == m_cues)
        return;
    const CueList before = std::exchange(m_cues, std::move(cues));
    announceRowChanges(before);
    emit cuesChanged();
}

void SubtitleEditor::announceRowChanges(const CueList &before)
{
    // Most edits change cues in place, the same ids in the same order: only those rows are told (and only
    // they can change the count of translated cues).
    if (before.size() == m_cues.size()) {
        QList<qsizetype> changed;
        bool inPlace = true;
        for (qsizetype row = 0; row < m_cues.size() && inPlace; ++row) {
            if (m_cues.sharesCueAt(before, row))
                continue;
            inPlace = m_cues.at(row).id == before.at(row).id;
            if (inPlace && !(m_cues.at(row) == before.at(row)))
                changed.append(row);
        }
        if (inPlace) {
            for (qsizetype row : std::as_const(changed)) {
                m_translatedCues += qsizetype(isTranslatedCue(m_cues.at(row)))
                                    - qsizetype(isTranslatedCue(before.at(row)));
            }
            for (qsizetype row : std::as_const(changed))
                emit cueChanged(row);
            return;
        }
    }
    m_translatedCues = std::count_if(m_cues.begin(), m_cues.end(), isTranslatedCue);

    QHash<QUuid, qsizetype> oldRows;
    oldRows.reserve(before.size());
    for (qsizetype row = 0; row < before.size(); ++row)
        oldRows.insert(before.at(row).id, row);
    QSet<QUuid> kept;
    kept.reserve(m_cues.size());
    for (const store::TranscriptSegment &cue : m_cues) {
        if (oldRows.contains(cue.id))
            kept.insert(cue.id);
    }

    // Walk a list of ids from the old order to the new one, telling each step.
    QList<QUuid> rows;
    rows.reserve(before.size());
    for (const store::TranscriptSegment &cue : before)
        rows.append(cue.id);
    for (qsizetype row = rows.size() - 1; row >= 0; --row) {
        if (!kept.contains(rows[row])) {
            rows.removeAt(row);
            emit cueRemoved(row);
        }
    }
    qsizetype target = 0;
    for (const store::TranscriptSegment &cue : m_cues) {
        if (!kept.contains(cue.id))
            continue;
        if (rows[target] != cue.id) {
            const qsizetype from = rows.indexOf(cue.id, target);
            rows.move(from, target);
            emit cueMoved(from, target);
        }
        ++target;
    }
    for (qsizetype row = 0; row < m_cues.size(); ++row) {
        if (!kept.contains(m_cues.at(row).id)) {
            rows.insert(row, m_cues.at(row).id);
            emit cueInserted(row);
        }
    }
    for (qsizetype row = 0; row < m_cues.size(); ++row) {
        const store::TranscriptSegment &cue = m_cues.at(row);
        const auto old = oldRows.constFind(cue.id);
        if (old != oldRows.cend() && !(before.at(*old) == cue))
            emit cueChanged(row);
    }
}

void SubtitleEditor::persistCues()
{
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
