#pragma once

#include "design/Theme.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/CueFind.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QVariantAnimation>

#include <vector>

namespace qelo::design {
class Tag;
}

namespace qelo::ui::subtitles {

class SubtitleEditorState;

// The rows of the cues the list shows, with their heights and tops: a lookup from a row to its place and
// from a place to its row, for painting only what is in view, centring and minimal reveal. A row that comes,
// goes or changes height moves only the tops below it.
class CueRowGeometry
{
public:
    void reset(std::vector<int> heights);
    // One row's new height; the rows below it move.
    void setHeight(qsizetype row, int height);
    void insertRow(qsizetype row, int height);
    void removeRow(qsizetype row);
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
    void moveTopsFrom(qsizetype row, int by);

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
    static constexpr int unmeasured = -1;
    // Structural steps of one edit that are followed row by row; an edit with more (an import, an undo of
    // one) lays the list out again whole.
    static constexpr qsizetype mostStepsFollowed = 64;

    // Lays out every row again, measuring the cues not measured yet, and repaints the list.
    void rebuild();
    // Follow one edit as the editor tells it: the rows of removed, moved, inserted and changed cues are
    // patched, measured and painted again, and the rows below them move (a pass over plain numbers), so that
    // an edit in a long track measures, hashes and paints no more than in a short one.
    void followRemoval(qsizetype index);
    void followMove(qsizetype from, qsizetype to);
    void followInsertion(qsizetype index);
    void followEdit();
    void followSelection();
    // False (and the list laid out again at the end of the edit) once an edit has too many steps to follow.
    bool followsStep();
    void removeRowAt(qsizetype row);
    void insertRowAt(qsizetype row, qsizetype index, int height);
    // Cue indices from `row` on move by `by`.
    void shiftRows(qsizetype row, qsizetype by);
    // The first row that shows a cue at `index` or after it.
    qsizetype firstRowFrom(qsizetype index) const;
    qsizetype rowOfIndex(qsizetype index) const;
    bool showsCue(qsizetype index, const FindFilter &filter) const;
    // The row the selected row's fields were last placed on, or -1 when it no longer shows their cue.
    qsizetype fieldsRow() const;
    // The row height of the cue at `index`, measured once until it changes; the selected row is as tall as its
    // fields are laid out once they hold it.
    int rowHeightOf(qsizetype index);
    void repaintRow(qsizetype row);
    // Paints again from a row's top to the end of the view.
    void repaintFrom(qsizetype row);
    void updateScrollRange();
    void placeEditor();
    void paintRow(QPainter &painter, qsizetype row, const QRect &rect);
    void animateTo(int value);

    SubtitleEditorState *m_state;
    // Each cue's measured row height (or `unmeasured`), for the list's width and translation column.
    std::vector<int> m_cueHeights;
    int m_measuredWidth = -1;
    bool m_showTranslation = false;
    CueRowGeometry m_geometry;
    // The cue index each row stands for, rising.
    QList<qsizetype> m_rows;
    // Whether the rows follow the cues (after the first layout, and while an edit's steps are followed).
    bool m_following = false;
    CueRowEditor *m_editor;
    design::Tag *m_tagPainter;
    QVariantAnimation m_scroll;
    bool m_rebuildPending = false;
    // What the edit being told has done so far: the changed cues, the first row whose top may have moved,
    // and how many rows came, went or moved.
    QList<qsizetype> m_changedCues;
    qsizetype m_firstMovedRow = -1;
    qsizetype m_steps = 0;
    // Pictures of the painted rows (all but their numbers) by cue, drawn again while the row shows the same:
    // a repaint of the list, or of rows an edit moved, copies them instead of laying out their texts again.
    struct RowPicture
    {
        CueRowContent content;
        design::Appearance appearance = design::Appearance::light;
        QImage image;
        // The paint that last drew it.
        quint64 paint = 0;
    };
    QHash<QUuid, RowPicture> m_rowPictures;
    quint64 m_paints = 0;
};

} // namespace qelo::ui::subtitles
