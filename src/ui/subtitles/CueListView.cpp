/*
 * Paints a scrolling list of cue rows and keeps one real editing widget laid over the selected
 * row. m_rows maps a row to a cue index and m_geometry maps it to pixels, so the two change
 * together, while m_cueHeights goes by cue index and covers filtered-out cues too. During an edit
 * the removal, move and insertion signals patch these tables step by step and changed indices are
 * collected; followEdit, run on cuesChanged, then measures and repaints. What cannot be followed
 * goes to rebuild, which works everything out from the current cues and the find filter.
 */
#include "ui/subtitles/CueListView.h"

#include "app/AppSettings.h"
#include "subtitles/SubtitleEditor.h"
#include "design/Indicators.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/EditorPlayer.h"
#include "ui/subtitles/SubtitleEditorState.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;

namespace {

// Keeps in `first` the lowest row it is given; -1 before any.
void noteFirstRow(qsizetype &first, qsizetype row)
{
    // The test for a negative value is needed because std::min alone would keep -1 for good. With
    // 5 noted, row 3 gives 3 and row 9 leaves 5.
    first = first < 0 ? row : std::min(first, row);
}

} // namespace

void CueRowGeometry::reset(std::vector<int> heights)
{
    m_heights = std::move(heights);
    m_tops.resize(m_heights.size());
    // A top is the sum of the heights before it: heights 40, 60 and 50 give tops 0, 40 and 100 and
    // a total of 150.
    int top = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = top;
        top += m_heights[i];
    }
}

void CueRowGeometry::setHeight(qsizetype row, int height)
{
    // The row's own top stays where it is, so only the difference is passed down: a row that grows
    // from 40 to 58 moves the later tops by 18.
    const int delta = height - m_heights[size_t(row)];
    m_heights[size_t(row)] = height;
    moveTopsFrom(row + 1, delta);
}

void CueRowGeometry::insertRow(qsizetype row, int height)
{
    // Read before the vectors grow. The new row takes the top of the row it pushes down, or the
    // end of the list when `row` equals count().
    const int top = row < count() ? m_tops[size_t(row)] : total();
    m_heights.insert(m_heights.begin() + row, height);
    m_tops.insert(m_tops.begin() + row, top);
    moveTopsFrom(row + 1, height);
}

void CueRowGeometry::removeRow(qsizetype row)
{
    const int height = m_heights[size_t(row)];
    m_heights.erase(m_heights.begin() + row);
    m_tops.erase(m_tops.begin() + row);
    // After the erase the row that followed stands at `row` itself, so the shift starts there and
    // not at row + 1.
    moveTopsFrom(row, -height);
}

void CueRowGeometry::moveTopsFrom(qsizetype row, int by)
{
    if (by == 0)
        return;
    for (auto top = m_tops.begin() + row; top < m_tops.end(); ++top)
        *top += by;
}

qsizetype CueRowGeometry::rowAt(int y) const
{
    if (m_tops.empty())
        return -1;
    // upper_bound finds the first top beyond y, and the row before it holds y: with tops 0, 40 and
    // 100, both y = 40 and y = 99 give row 1. A y past the end gives the last row, so callers that
    // must tell the difference compare y with total() first.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::max<qsizetype>(0, qsizetype(it - m_tops.begin()) - 1);
}

int CueRowGeometry::centredScroll(qsizetype row, int viewHeight) const
{
    // The result can be negative or beyond the scroll range near the ends; scrollToRow clamps it.
    // A row at 500, 60 high, in a view of 400 gives 500 + 30 - 200 = 330.
    return top(row) + height(row) / 2 - viewHeight / 2;
}

int CueRowGeometry::revealScroll(qsizetype row, int viewHeight, int current) const
{
    // With a view of 400 scrolled to 100, a row at 80 gives 80, and one from 480 to 540 gives 540
    // - 400 = 140.
    if (top(row) < current)
        return top(row);
    if (top(row) + height(row) > current + viewHeight)
        return top(row) + height(row) - viewHeight;
    return current;
}

CueListView::CueListView(SubtitleEditorState *state, QWidget *parent)
    : QAbstractScrollArea(parent),
      m_state(state),
      m_editor(new CueRowEditor(state, viewport())),
      m_tagPainter(new design::Tag({}, design::Tag::Tone::wait, true, this))
{
    // Stays hidden: paintCueRow renders it into row pictures, setting its text anew for each row
    // with a warning.
    m_tagPainter->hide();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_editor->hide();

    m_scroll.setDuration(300);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    m_scroll.setEasingCurve(curve);
    connect(&m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });

    // Find and setting changes come in bursts; the rows are laid out again once per turn of the event loop.
    auto later = [this] {
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        QTimer::singleShot(0, this, [this] {
            // A rebuild forced in the meantime, by a reveal or a resize for example, has cleared
            // the flag, and this one is then skipped.
            if (m_rebuildPending)
                rebuild();
        });
    };
    using qelo::subtitles::SubtitleEditor;
    SubtitleEditor *editor = &state->editor();
    // Each handler applies its index to tables already patched by the steps before it, so the
    // order of these signals matters; cuesChanged ends the edit.
    connect(editor, &SubtitleEditor::cueRemoved, this, &CueListView::followRemoval);
    connect(editor, &SubtitleEditor::cueMoved, this, &CueListView::followMove);
    connect(editor, &SubtitleEditor::cueInserted, this, &CueListView::followInsertion);
    // Only noted here. followEdit looks the indices up once the rows have their new numbers, so
    // they are used as final places.
    connect(editor, &SubtitleEditor::cueChanged, this, [this](qsizetype index) { m_changedCues.append(index); });
    connect(editor, &SubtitleEditor::cuesChanged, this, &CueListView::followEdit);
    connect(editor, &SubtitleEditor::selectionChanged, this, &CueListView::followSelection);
    connect(state, &SubtitleEditorState::findChanged, this, later);
    // Playing changes a row's colours and not its height, so no row is measured again; placeEditor
    // hands the new state to the fields.
    connect(state, &SubtitleEditorState::playingChanged, this, [this] {
        placeEditor();
        viewport()->update();
    });
    connect(&state->settings(), &app::AppSettings::subtitleMaxCharsChanged, this, later);
    connect(state, &SubtitleEditorState::revealRowRequested, this, [this](const QUuid &id) {
        // Row numbers are stale while a rebuild waits: after a new search the cue may have another
        // row, or none.
        if (m_rebuildPending)
            rebuild();
        if (const qsizetype row = rowOfCue(id); row >= 0)
            scrollToRow(row, false);
    });
    connect(state, &SubtitleEditorState::centreRowRequested, this, [this](const QUuid &id) {
        if (m_rebuildPending)
            rebuild();
        if (const qsizetype row = rowOfCue(id); row >= 0)
            scrollToRow(row, true);
    });
    connect(state, &SubtitleEditorState::focusChanged, this, [this] {
        const std::optional<EditorFocus> focus = m_state->focus();
        if (!focus || !focus->isCueField())
            return;
        if (m_rebuildPending)
            rebuild();
        // A field that has just taken the focus reports it to the state, which can lead back here;
        // the hasFocus test then stops a needless scroll. fieldFor gives null while the fields
        // hold another cue.
        if (QWidget *field = m_editor->fieldFor(*focus); field && !field->hasFocus()) {
            scrollToRow(rowOfCue(focus->id), false);
            field->setFocus(Qt::OtherFocusReason);
        }
    });
    // The rows are measured once the list has its width (its first resize).
}

CueListView::~CueListView() = default;

qsizetype CueListView::rowOfCue(const QUuid &id) const
{
    const std::optional<qsizetype> index = m_state->editor().indexOfCue(id);
    return index ? rowOfIndex(*index) : -1;
}

qsizetype CueListView::firstRowFrom(qsizetype index) const
{
    // The indices rise, so a binary search serves. With rows for cues 2, 5 and 9, index 5 gives
    // row 1, index 6 gives row 2 and index 10 gives 3, the row count, which callers must check
    // before they read a row.
    return std::lower_bound(m_rows.cbegin(), m_rows.cend(), index) - m_rows.cbegin();
}

qsizetype CueListView::rowOfIndex(qsizetype index) const
{
    const qsizetype row = firstRowFrom(index);
    return row < m_rows.size() && m_rows[row] == index ? row : -1;
}

bool CueListView::showsCue(qsizetype index, const FindFilter &filter) const
{
    return !filter.active || filter.matches.contains(m_state->editor().cues().at(index).id);
}

int CueListView::rowHeightOf(qsizetype index)
{
    const store::TranscriptSegment &cue = m_state->editor().cues().at(index);
    // A reference into the cache, so a measurement is stored as it is made.
    int &measured = m_cueHeights[size_t(index)];
    if (measured == unmeasured)
        measured = cueRowHeight(cue, m_showTranslation, m_measuredWidth);
    // Until placeEditor has filled the fields with this cue they would measure another cue's text,
    // hence the test on both ids. The larger height is returned but not cached, so the row goes
    // back to its plain measure when the selection leaves it.
    if (m_state->editor().selection() == cue.id && m_editor->cueId() == cue.id)
        return std::max(measured, m_editor->neededHeight(m_measuredWidth));
    return measured;
}

void CueListView::rebuild()
{
    m_rebuildPending = false;
    // What the steps of an edit had recorded is dropped, since everything below comes from the
    // current cues.
    m_changedCues.clear();
    m_firstMovedRow = -1;
    m_steps = 0;
    const qelo::subtitles::CueList &cues = m_state->editor().cues();
    const bool showTranslation = m_state->editor().hasTranslation();
    const int width = viewport()->width();
    // A new find filter changes which rows show and not how tall they are, so the cached heights
    // survive it. They start again after a new width, a translation column that came or went,
    // steps that were skipped, or a count that no longer fits the cues.
    if (!m_following || width != m_measuredWidth || showTranslation != m_showTranslation
        || qsizetype(m_cueHeights.size()) != cues.size()) {
        m_cueHeights.assign(size_t(cues.size()), unmeasured);
        m_measuredWidth = width;
        m_showTranslation = showTranslation;
    }
    m_rows = visibleRows(cues, m_state->listFilter());
    std::vector<int> heights;
    heights.reserve(size_t(m_rows.size()));
    for (const qsizetype index : std::as_const(m_rows))
        heights.push_back(rowHeightOf(index));
    m_geometry.reset(std::move(heights));
    m_following = true;
    // The range comes before the fields: shrinking it can move the scroll value, and placeEditor
    // reckons their position from that value.
    updateScrollRange();
    placeEditor();
    viewport()->update();
}

bool CueListView::followsStep()
{
    // Steps 1 to 64 are followed and the 65th ends it. From then on the remaining steps are
    // skipped too and the tables stay out of date until rebuild sets m_following again.
    if (m_following && ++m_steps > mostStepsFollowed)
        m_following = false;
    return m_following;
}

void CueListView::removeRowAt(qsizetype row)
{
    // Both must lose the row together, because painting and clicks read the cue index and the
    // place by the same row number.
    m_rows.removeAt(row);
    m_geometry.removeRow(row);
}

void CueListView::insertRowAt(qsizetype row, qsizetype index, int height)
{
    m_rows.insert(row, index);
    m_geometry.insertRow(row, height);
}

void CueListView::shiftRows(qsizetype row, qsizetype by)
{
    for (auto index = m_rows.begin() + row; index < m_rows.end(); ++index)
        *index += by;
}

void CueListView::followRemoval(qsizetype index)
{
    if (!followsStep())
        return;
    // Hidden cues have a height slot as well, so this one goes even when the cue has no row.
    m_cueHeights.erase(m_cueHeights.begin() + index);
    const qsizetype row = firstRowFrom(index);
    if (row < m_rows.size() && m_rows[row] == index)
        removeRowAt(row);
    // With rows for cues 2, 5 and 9, removing cue 5 leaves 2 and 8, while removing the hidden cue
    // 4 gives 2, 4 and 8.
    shiftRows(row, -1);
    noteFirstRow(m_firstMovedRow, row);
}

void CueListView::followMove(qsizetype from, qsizetype to)
{
    if (!followsStep())
        return;
    // The height travels with its cue, so a move measures nothing. `to` is applied after the cue
    // has been taken out, which makes it the final index.
    const int measured = m_cueHeights[size_t(from)];
    m_cueHeights.erase(m_cueHeights.begin() + from);
    m_cueHeights.insert(m_cueHeights.begin() + to, measured);
    const qsizetype fromRow = rowOfIndex(from);
    const int height = fromRow >= 0 ? m_geometry.height(fromRow) : 0;
    if (fromRow >= 0)
        removeRowAt(fromRow);
    // In terms of indices a move is a removal and then an insertion. Moving cue 1 to 3 among rows
    // 0, 1, 2, 3 first leaves 0, 2, 3, which become 0, 1, 2; no index reaches 3, so none rises,
    // and the cue returns as row 3.
    const qsizetype after = firstRowFrom(from);
    shiftRows(after, -1);
    const qsizetype toRow = firstRowFrom(to);
    shiftRows(toRow, 1);
    if (fromRow >= 0)
        insertRowAt(toRow, to, height);
    // The rows between the two places change numbers even when the moved cue is not shown.
    noteFirstRow(m_firstMovedRow, std::min(after, toRow));
}

void CueListView::followInsertion(qsizetype index)
{
    if (!followsStep())
        return;
    // Insertions are told in rising order after every removal and move: `index` is the cue's final place.
    m_cueHeights.insert(m_cueHeights.begin() + index, unmeasured);
    const qsizetype row = firstRowFrom(index);
    // Room is made first: the row that stood for `index` now stands for index + 1, so the new row
    // can take the number without a duplicate.
    shiftRows(row, 1);
    // A new cue outside an active search gets a height slot but no row, and stays unmeasured until
    // it is shown.
    if (showsCue(index, m_state->listFilter()))
        insertRowAt(row, index, rowHeightOf(index));
    noteFirstRow(m_firstMovedRow, row);
}

void CueListView::followEdit()
{
    // Taken and cleared at once, so that the next edit starts with empty records whichever way
    // this one ends.
    const QList<qsizetype> changed = std::exchange(m_changedCues, {});
    qsizetype firstMoved = std::exchange(m_firstMovedRow, -1);
    m_steps = 0;
    // Single rows can be patched only while the tables match the cues. A translation column that
    // came or went alters the measure of the whole list, so it goes to rebuild as well.
    if (!m_following || m_rebuildPending || changed.size() > mostStepsFollowed
        || m_state->editor().hasTranslation() != m_showTranslation) {
        // rebuild keeps cached heights when it can, so changed cues must lose theirs first or they
        // would be laid out at the old height. The bound is for indices past the end of a cache
        // that stopped following a large edit.
        for (const qsizetype index : changed) {
            if (index < qsizetype(m_cueHeights.size()))
                m_cueHeights[size_t(index)] = unmeasured;
        }
        rebuild();
        return;
    }
    const FindFilter filter = m_state->listFilter();
    const std::optional<QUuid> selection = m_state->editor().selection();
    for (const qsizetype index : changed) {
        // Cleared for a hidden cue too, which may be shown later with its new text.
        m_cueHeights[size_t(index)] = unmeasured;
        const qsizetype row = firstRowFrom(index);
        const bool shown = row < m_rows.size() && m_rows[row] == index;
        // A changed cue may come into the find's matches or leave them.
        if (showsCue(index, filter) != shown) {
            if (shown)
                removeRowAt(row);
            else
                insertRowAt(row, index, rowHeightOf(index));
            noteFirstRow(firstMoved, row);
            continue;
        }
        if (!shown)
            continue;
        const int height = rowHeightOf(index);
        // A row that keeps its height affects only itself. One that grows or shrinks moves the
        // rows below, which are repainted once after the loop.
        if (height != m_geometry.height(row)) {
            m_geometry.setHeight(row, height);
            noteFirstRow(firstMoved, row);
        } else if (const QUuid &id = m_state->editor().cues().at(index).id; !(selection == id && m_editor->cueId() == id)) {
            // The row with the fields paints itself as they change.
            repaintRow(row);
        }
    }
    // The rows from the first one that moved (or came, went or took a new number) are painted again.
    if (firstMoved >= 0)
        repaintFrom(firstMoved);
    updateScrollRange();
    placeEditor();
}

void CueListView::followSelection()
{
    if (!m_following || m_rebuildPending) {
        rebuild();
        return;
    }
    // The row that held the fields and the newly selected one take their heights for the new selection, and
    // are painted again (with the rows below them when they change height).
    const std::optional<QUuid> selection = m_state->editor().selection();
    qsizetype firstMoved = -1;
    // The fields move only in placeEditor, so fieldsRow still finds the row being left. While they
    // hold that old cue, the newly selected row gets its plain height here and placeEditor
    // corrects it.
    for (const qsizetype row : {fieldsRow(), selection ? rowOfCue(*selection) : -1}) {
        if (row < 0)
            continue;
        const int height = rowHeightOf(m_rows[row]);
        if (height != m_geometry.height(row)) {
            m_geometry.setHeight(row, height);
            noteFirstRow(firstMoved, row);
        }
        repaintRow(row);
    }
    if (firstMoved >= 0)
        repaintFrom(firstMoved);
    updateScrollRange();
    placeEditor();
}

void CueListView::repaintRow(qsizetype row)
{
    viewport()->update(QRect(0, m_geometry.top(row) - verticalScrollBar()->value(), viewport()->width(),
                             m_geometry.height(row)));
}

void CueListView::repaintFrom(qsizetype row)
{
    // `row` can equal the row count when the last row has gone; the strip it left below the end
    // must still be painted over.
    const int top = row < m_geometry.count() ? m_geometry.top(row) : m_geometry.total();
    // A row above the view has a negative place in it: a top of 100 at scroll 300 repaints from 0,
    // the whole view.
    const int from = std::max(0, top - verticalScrollBar()->value());
    viewport()->update(QRect(0, from, viewport()->width(), std::max(0, viewport()->height() - from)));
}

qsizetype CueListView::fieldsRow() const
{
    // The fields were placed after the last edit, so their number still tells their cue's place.
    const qelo::subtitles::CueList &cues = m_state->editor().cues();
    const qsizetype index = m_editor->content().number - 1;
    // The number counts from 1. The bounds and the id are checked because the cue may have gone
    // since, or its place may now be another's.
    if (m_editor->cueId().isNull() || index < 0 || index >= cues.size() || cues.at(index).id != m_editor->cueId())
        return -1;
    return rowOfIndex(index);
}

void CueListView::updateScrollRange()
{
    verticalScrollBar()->setRange(0, std::max(0, m_geometry.total() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

void CueListView::placeEditor()
{
    const std::optional<QUuid> selection = m_state->editor().selection();
    const qsizetype row = selection ? rowOfCue(*selection) : -1;
    if (row < 0) {
        // The selected row is filtered out or gone: its fields go too, taking the focus with them.
        if (m_editor->isVisible() && m_editor->isAncestorOf(QApplication::focusWidget()))
            m_state->setFocus(std::nullopt);
        m_editor->hide();
        return;
    }
    const qsizetype index = m_rows[row];
    CueRowContent content;
    content.cue = m_state->editor().cues().at(index);
    content.number = index + 1;
    content.selected = true;
    content.playing = m_state->playingID() == content.cue.id;
    content.showTranslation = m_showTranslation;
    content.warning = cueWarning(content.cue.text, content.cue.start, content.cue.end,
                                 int(m_state->settings().subtitleMaxChars()));
    // Must come before rowHeightOf, which counts the height of the fields only once they hold the
    // selected cue.
    m_editor->setContent(content);
    // The row takes the height of the fields as they now hold its cue (a new cue, or an undone edit).
    if (const int height = rowHeightOf(index); height != m_geometry.height(row)) {
        // Set before the range is updated: a shorter range can move the scroll value and so call
        // placeEditor again through scrollContentsBy, and that call must find the height settled.
        m_geometry.setHeight(row, height);
        repaintFrom(row);
        updateScrollRange();
    }
    // A row scrolled out of view puts the fields outside the viewport, which clips them; they are
    // not hidden, so they keep focus and caret while the list scrolls.
    m_editor->setGeometry(0, m_geometry.top(row) - verticalScrollBar()->value(), viewport()->width(),
                          m_geometry.height(row));
    m_editor->show();
}

void CueListView::scrollToRow(qsizetype row, bool centre)
{
    if (row < 0 || row >= m_geometry.count())
        return;
    const int current = verticalScrollBar()->value();
    // Centring the first row asks for a negative scroll; the clamp makes it 0, and at the top of
    // the list nothing then moves.
    const int target = std::clamp(centre ? m_geometry.centredScroll(row, viewport()->height())
                                         : m_geometry.revealScroll(row, viewport()->height(), current),
                                  0, verticalScrollBar()->maximum());
    if (target != current)
        animateTo(target);
}

void CueListView::animateTo(int value)
{
    // The new run starts from where the bar stands, so a scroll asked for during another one goes
    // on without a jump.
    m_scroll.stop();
    if (design::Motion::reduced() || !isVisible()) {
        verticalScrollBar()->setValue(value);
        return;
    }
    m_scroll.setStartValue(verticalScrollBar()->value());
    m_scroll.setEndValue(value);
    m_scroll.start();
}

void CueListView::paintRow(QPainter &painter, qsizetype row, const QRect &rect)
{
    const qelo::subtitles::SubtitleEditor &editor = m_state->editor();
    const qsizetype index = m_rows[row];
    CueRowContent content;
    content.cue = editor.cues().at(index);
    content.number = index + 1;
    content.selected = editor.selection() == content.cue.id;
    content.playing = m_state->playingID() == content.cue.id;
    content.showTranslation = m_showTranslation;
    content.warning = cueWarning(content.cue.text, content.cue.start, content.cue.end,
                                 int(m_state->settings().subtitleMaxChars()));
    // The search text is part of the compared content, so a new search draws the picture again and
    // an ended one drops its markers.
    if (m_state->listFilter().active)
        content.found = m_state->findText();
    // The row's picture is kept without its number, which an edit above the row changes.
    const qsizetype number = std::exchange(content.number, 0);
    const qreal scale = viewport()->devicePixelRatioF();
    const design::Appearance appearance = Theme::appearance(this);
    RowPicture &picture = m_rowPictures[content.cue.id];
    // These are the things the pixels depend on. A cue painted for the first time has a null image
    // here, since the lookup above has just made its entry.
    if (picture.image.isNull() || picture.image.deviceIndependentSize() != QSizeF(rect.size())
        || picture.image.devicePixelRatio() != scale || picture.appearance != appearance || !(picture.content == content)) {
        // The image is sized in device pixels: a row of 400 by 60 at scale 2 becomes 800 by 120,
        // still painted in row coordinates. RGB32 has no alpha, so the surface colour is filled in
        // before the row is drawn.
        QImage image(rect.size() * scale, QImage::Format_RGB32);
        image.setDevicePixelRatio(scale);
        image.fill(Theme::surface.in(this));
        QPainter imagePainter(&image);
        paintCueRow(imagePainter, QRect(QPoint(), rect.size()), content, this, m_tagPainter, false);
        // The painter has to let go of the image before it is moved into the cache.
        imagePainter.end();
        picture = {std::move(content), appearance, std::move(image)};
    }
    // Stamps reused and new pictures alike, as the assignment above leaves 0; the clean-up in
    // paintEvent keeps those with the current stamp.
    picture.paint = m_paints;
    painter.drawImage(rect.topLeft(), picture.image);
    paintCueRowNumber(painter, rect, number, this);
}

void CueListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Theme::surface.in(this));
    if (m_geometry.count() == 0) {
        if (const std::optional<QString> message = emptyFindText(m_state->listFilter().active, m_state->findText())) {
            painter.setFont(Theme::font(design::Face::regular, 14));
            painter.setPen(Theme::inkTertiary.in(this));
            painter.drawText(viewport()->rect().adjusted(24, 24, -24, -24), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                             *message);
        }
        return;
    }
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    const QRect area = event->rect();
    const std::optional<QUuid> selection = m_state->editor().selection();
    ++m_paints;
    // Begins at the row under the top of the damaged area and breaks off below it, so the cost
    // follows the area and not the length of the list.
    for (qsizetype row = m_geometry.rowAt(area.top() + offset); row < m_geometry.count(); ++row) {
        const int top = m_geometry.top(row) - offset;
        if (top > area.bottom())
            break;
        // CueRowEditor does not fill its own background, so a row painted here could show through
        // beneath the fields.
        if (m_editor->isVisible() && selection && m_state->editor().cues().at(m_rows[row]).id == *selection)
            continue;
        paintRow(painter, row, QRect(0, top, width, m_geometry.height(row)));
    }
    // Pictures are kept for about two views of rows; past that, those not painted now go.
    const qsizetype rowsInView = m_geometry.rowAt(offset + viewport()->height()) - m_geometry.rowAt(offset) + 1;
    if (m_rowPictures.size() > 2 * rowsInView + 8)
        m_rowPictures.removeIf([this](const auto &entry) { return entry.value().paint != m_paints; });
}

void CueListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // After a change of height alone rebuild can reuse the cached heights; a new width has the
    // shown rows measured again.
    rebuild();
}

void CueListView::scrollContentsBy(int, int)
{
    // The fields are a child widget and do not scroll with the painted rows, so they are moved to
    // the new offset by hand.
    placeEditor();
    viewport()->update();
}

void CueListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_geometry.count() == 0)
        return;
    const int y = event->position().toPoint().y() + verticalScrollBar()->value();
    // rowAt would give the last row for a click in the empty space under the list.
    if (y >= m_geometry.total())
        return;
    const qsizetype row = m_geometry.rowAt(y);
    // Copied before anything else happens: committing the fields or activating a cue may change
    // the cues and m_rows, and `row` could then mean another cue.
    const QUuid id = m_state->editor().cues().at(m_rows[row]).id;
    // Fields of the row being left commit first.
    m_state->clearFocus();
    m_state->activateCue(id);
    // A click on the text column goes on into the new row's text field, caret at the click.
    const QPoint local = event->position().toPoint();
    // The click is handed on only if the fields, after the activation, really hold the clicked
    // cue.
    if (local.x() >= CueRowMetrics::textLeft() && m_editor->isVisible() && m_editor->cueId() == id) {
        const QPoint inEditor = m_editor->mapFrom(viewport(), local);
        CueTextField *field = m_editor->textField();
        // A click in the gap between the two fields stays with the text field.
        if (m_editor->translationField()->isVisible() && inEditor.y() >= m_editor->translationField()->y())
            field = m_editor->translationField();
        field->setFocus(Qt::MouseFocusReason);
        field->setTextCursor(field->cursorForPosition(field->mapFrom(m_editor, inEditor)));
    }
}

bool CueListView::viewportEvent(QEvent *event)
{
    // A painted row's warning tag explains itself on hover, as the selected row's real tag does.
    if (event->type() == QEvent::ToolTip && m_geometry.count() > 0) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int y = help->pos().y() + verticalScrollBar()->value();
        const qsizetype row = m_geometry.rowAt(y);
        // The tag is only painted and offers no widget to hit, so a strip as wide as the reserve
        // stands for it, over the full height of the row.
        if (y < m_geometry.total() && help->pos().x() >= viewport()->width() - CueRowMetrics::padSide - CueRowMetrics::tagReserve()) {
            const store::TranscriptSegment &cue = m_state->editor().cues().at(m_rows[row]);
            if (const auto warning = cueWarning(cue.text, cue.start, cue.end, int(m_state->settings().subtitleMaxChars()))) {
                QToolTip::showText(help->globalPos(), warning->message, viewport());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace qelo::ui::subtitles
