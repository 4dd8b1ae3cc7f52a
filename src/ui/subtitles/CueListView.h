#pragma once

#include "ui/subtitles/EditorRules.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QVariantAnimation>

#include <vector>

namespace qelo::design {
class Tag;
}

namespace qelo::ui::subtitles {

class CueRowEditor;
class SubtitleEditorState;

// The rows of the cues the list shows, with their heights and tops: a lookup from a row to its place and
// from a place to its row, for painting only what is in view, centring and minimal reveal.
class CueRowGeometry
{
public:
    void reset(std::vector<int> heights);
    // One row's new height; the rows below it move.
    void setHeight(qsizetype row, int height);
    qsizetype count() const { return qsizetype(m_heights.size()); }
    int height(qsizetype row) const { return m_heights[size_t(row)]; }
    int top(qsizetype row) const { return m_tops[size_t(row)]; }
    int total() const { return m_tops.empty() ? 0 : m_tops.back() + m_heights.back(); }
    // The row at `y`, or the nearest one at either end; -1 when there are no rows.
    qsizetype rowAt(int y) const;
    // The scroll position that centres a row, and the least scroll that shows it from `current`.
    int centredScroll(qsizetype row, int viewHeight) const;
    int revealScroll(qsizetype row, int viewHeight, int current) const;

private:
    std::vector<int> m_heights;
    std::vector<int> m_tops;
};

// The virtualised list of cue rows: rows are painted, and only the selected row holds real fields (its text,
// its translation and its two times), so a project of ten thousand cues opens and scrolls like one of ten.
class CueListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit CueListView(SubtitleEditorState *state, QWidget *parent = nullptr);
    ~CueListView() override;

    const CueRowGeometry &geometry() const { return m_geometry; }
    // The cue index each shown row stands for.
    const QList<qsizetype> &rows() const { return m_rows; }
    CueRowEditor *rowEditor() const { return m_editor; }
    // The shown row of a cue, or -1 when the find filter hides it.
    qsizetype rowOfCue(const QUuid &id) const;
    void scrollToRow(qsizetype row, bool centre);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Measures the rows again. Rows whose content or place changed are repainted, or all with `everything`.
    void rebuild(bool everything = true);
    // Follows one edit: only the changed cues' rows are measured and painted again, unless rows were added,
    // removed, reordered, filtered in or out, or the translation column came or went.
    void followEdit();
    bool refreshRows(const QList<qsizetype> &cueIndices);
    int rowHeight(qsizetype cueIndex, bool *changed) const;
    void placeEditor();
    void paintRow(QPainter &painter, qsizetype row, const QRect &rect);
    void animateTo(int value);

    // Measured heights, kept while a cue's texts and the list's width stay the same.
    struct MeasuredRow
    {
        QString text;
        std::optional<QString> translation;
        double start = 0;
        double end = 0;
        bool showTranslation = false;
        int width = 0;
        int height = 0;
    };

    SubtitleEditorState *m_state;
    mutable QHash<QUuid, MeasuredRow> m_measured;
    CueRowGeometry m_geometry;
    QList<qsizetype> m_rows;
    QList<QUuid> m_rowIds;
    QHash<QUuid, qsizetype> m_rowOfCue;
    bool m_showTranslation = false;
    CueRowEditor *m_editor;
    design::Tag *m_tagPainter;
    QVariantAnimation m_scroll;
    bool m_rebuildPending = false;
    // What the edit being told has done so far: the changed cues, and whether rows came, went or moved.
    QList<qsizetype> m_changedCues;
    bool m_rowsChanged = false;
};

} // namespace qelo::ui::subtitles
