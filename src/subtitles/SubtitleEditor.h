#pragma once

#include "app/SettingsEnums.h"
#include "store/TranscriptSegment.h"
#include "subtitles/CueList.h"
#include "subtitles/SubtitleRecord.h"
#include "subtitles/SubtitleTrack.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace qelo::subtitles {

// The editing model of one subtitle project: the cues in start order, the selected cue, the style, and an
// undo history of whole snapshots. Every change is written straight into the project record, or on request
// only (`deferRecordWrites`).
//
// Snapshots share unchanged cues (see `CueList`): 300 snapshots of a long track cost little more than a
// pointer per chunk of cues each, an edit copies only the chunks it changes, and the rows an edit announces
// are found between the ends the lists still share, so an edit's cost hardly grows with the track.
class SubtitleEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)

public:
    // Seconds on a monotonic clock; edits of one field closer together than `coalescingInterval` form one step.
    using Clock = std::function<double()>;

    static constexpr qsizetype undoLimit = 300;
    static constexpr double coalescingInterval = 1.5;
    static constexpr double minimumCueLength = 0.2;
    static constexpr double smallestTimeChange = 0.0005;

    explicit SubtitleEditor(SubtitleRecord &record, Clock clock = {}, QObject *parent = nullptr);
    ~SubtitleEditor() override;

    // From now on the cues reach the record only through `writeRecord` (and when the editor goes), so that
    // typing in a long track does not rewrite the whole record at every key. A screen that saves soon after
    // each change calls `writeRecord` before saving.
    void deferRecordWrites() { m_recordWritesDeferred = true; }
    void writeRecord();

    SubtitleRecord &transcript() const { return m_record; }
    const CueList &cues() const { return m_cues; }
    std::optional<QUuid> selection() const { return m_selection; }
    void setSelection(std::optional<QUuid> selection);
    SubtitleStyle style() const { return m_style; }
    void setStyle(SubtitleStyle style);
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    qsizetype undoDepth() const { return m_undoStack.size(); }
    qsizetype redoDepth() const { return m_redoStack.size(); }

    double duration() const;
    bool hasTranslation() const;
    std::optional<qsizetype> indexOfCue(std::optional<QUuid> id) const;
    std::optional<store::TranscriptSegment> selectedCue() const;
    // The cue shown at `seconds`: start ≤ seconds + 0.005 < end; none for a time that is not finite.
    std::optional<store::TranscriptSegment> cueAt(double seconds) const;

    void undo();
    void redo();

    // Text, timing and translation edits.
    void setText(const QUuid &id, const QString &text);
    void setTranslation(const QUuid &id, const QString &text);
    void applyTranslations(const QHash<QUuid, QString> &translations, app::TranslationTarget target);
    void clearTranslations();
    // The cues whose text (or translation) holds `query`, matched without regard to case; none for no query.
    QSet<QUuid> matchingCues(const QString &query, SubtitleTrack track) const;
    static bool cueMatches(const store::TranscriptSegment &cue, const QString &query, SubtitleTrack track);
    void replaceAll(const QString &query, const QString &replacement, const QSet<QUuid> &ids, SubtitleTrack track);
    // The room the times of the cue at `position` may use without crossing its neighbours; none for a
    // position that holds no cue.
    std::optional<std::pair<double, double>> timeBounds(qsizetype position) const;
    void setStart(const QUuid &id, double seconds);
    void setEnd(const QUuid &id, double seconds);
    void moveCue(const QUuid &id, double newStart);
    void shiftAll(double offset);
    void replaceCues(const QList<store::TranscriptSegment> &cues);

    // Split, merge, insertion and deletion.
    std::optional<QUuid> splitCue(const QUuid &id, double playhead, std::optional<qsizetype> cursor = std::nullopt);
    void mergeWithNext(const QUuid &id);
    void deleteCue(const QUuid &id);
    QUuid insertCue(double seconds);
    // Moves a wanted split position of a text (given as its characters) to a nearby natural break.
    static qsizetype snapSplitIndex(const QStringList &characters, qsizetype wanted);

signals:
    // What one edit, undo or redo did to the cue list, told row by row after the list has changed, so that a
    // view can update those rows instead of starting over. Each row counts in the list as the signals before
    // it left it: removals first (from the back), then moves, then insertions (from the front, so each is a
    // row of the final list), then changed cues (rows of the final list). A removal tells the id of the cue that
    // went, as the list no longer holds it. `cuesChanged` follows them all.
    void cueRemoved(qsizetype row, const QUuid &id);
    void cueMoved(qsizetype from, qsizetype to);
    void cueInserted(qsizetype row);
    void cueChanged(qsizetype row);
    void cuesChanged();
    void selectionChanged();
    void styleChanged();
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);

private:
    using Edit = std::function<void(CueList &)>;

    struct Snapshot
    {
        CueList cues;
        std::optional<QUuid> selection;
    };

    std::optional<qsizetype> positionOf(const QUuid &id) const { return indexOfCue(id); }

    void recordChange(const std::optional<QString> &key, const Edit &edit);
    void restoreSnapshot(QList<Snapshot> &from, QList<Snapshot> &to);
    void setCues(CueList cues);
    void announceRowChanges(const CueList &before);
    void persistCues();
    void updateUndoFlags();

    SubtitleRecord &m_record;
    Clock m_clock;
    CueList m_cues;
    std::optional<QUuid> m_selection;
    SubtitleStyle m_style;
    bool m_canUndo = false;
    bool m_canRedo = false;
    QList<Snapshot> m_undoStack;
    QList<Snapshot> m_redoStack;
    // How many cues have a translation that is not empty, kept as the cues change.
    qsizetype m_translatedCues = 0;
    bool m_recordWritesDeferred = false;
    bool m_recordStale = false;
    std::optional<QString> m_lastKey;
    double m_lastChange;
    // Where `indexOfCue` found cues lately, the latest first: lookups look there (and beside) before searching.
    qsizetype rememberFound(qsizetype position, qsizetype slot) const;
    mutable std::array<qsizetype, 4> m_recentFinds{};
    // The cues the last edit removed, when they are few: looking one up (the selection of an undone split,
    // a deleted cue) needs no search of the whole track.
    static constexpr qsizetype lastRemovedKept = 64;
    QSet<QUuid> m_lastRemoved;
};

} // namespace qelo::subtitles
