#include "subtitles/SubtitleEditor.h"

#include "subtitles/MonotonicClock.h"

#include "subtitles/SubtitleParser.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelo::subtitles {

SubtitleEditor::SubtitleEditor(SubtitleRecord &record, Clock clock, QObject *parent)
    : QObject(parent),
      m_record(record),
      m_clock(clock ? std::move(clock) : Clock(monotonicSeconds)),
      m_lastChange(-std::numeric_limits<double>::infinity())
{
    QList<store::TranscriptSegment> cues = record.segments();
    sortByStart(cues);
    m_handles = handlesOf(cues);
    m_cues = std::move(cues);
    m_style = decodeSubtitleStyle(record.subtitleStyleData());
}

SubtitleEditor::CueHandles SubtitleEditor::handlesOf(const QList<store::TranscriptSegment> &cues)
{
    CueHandles handles;
    handles.reserve(cues.size());
    for (const store::TranscriptSegment &cue : cues)
        handles.append(CueHandle(new SharedCue(cue)));
    return handles;
}

store::TranscriptSegment &SubtitleEditor::cueIn(CueHandles &cues, qsizetype position)
{
    return cues[position]->segment;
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
    return hasSubtitleTranslation(m_cues);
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
        m_undoStack.append(Snapshot{m_handles, m_selection});
        m_redoStack.clear();
    }
    m_lastKey = key;
    m_lastChange = now;

    CueHandles work = m_handles;
    edit(work);
    const auto byStart = [](const CueHandle &a, const CueHandle &b) { return a->segment.start < b->segment.start; };
    if (!std::is_sorted(std::as_const(work).begin(), std::as_const(work).end(), byStart))
        std::stable_sort(work.begin(), work.end(), byStart);
    setCueHandles(std::move(work));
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
    to.append(Snapshot{m_handles, m_selection});
    setCueHandles(std::move(snapshot.cues));
    setSelection(snapshot.selection);
    m_lastKey.reset();
    persistCues();
    updateUndoFlags();
}

void SubtitleEditor::setCueHandles(CueHandles handles)
{
    const CueHandles &old = m_handles;
    bool same = old.size() == handles.size();
    for (qsizetype i = 0; same && i < handles.size(); ++i) {
        const SharedCue *a = std::as_const(old)[i].constData();
        const SharedCue *b = std::as_const(handles)[i].constData();
        same = a == b || a->segment == b->segment;
    }
    m_handles = std::move(handles);
    if (same)
        return;
    QList<store::TranscriptSegment> cues;
    cues.reserve(m_handles.size());
    for (const CueHandle &handle : std::as_const(m_handles))
        cues.append(handle->segment);
    m_cues = std::move(cues);
    emit cuesChanged();
}

void SubtitleEditor::persistCues()
{
    m_record.setSegments(m_cues);
    QStringList texts;
    texts.reserve(m_cues.size());
    for (const store::TranscriptSegment &cue : m_cues)
        texts.append(cue.text);
    m_record.setText(texts.join(u'\n'));
    if (!hasTranslation()) {
        m_record.setTranslatedText(std::nullopt);
        return;
    }
    QStringList translations;
    translations.reserve(m_cues.size());
    for (const store::TranscriptSegment &cue : m_cues)
        translations.append(cue.translation.value_or(QString()));
    m_record.setTranslatedText(translations.join(u'\n'));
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
