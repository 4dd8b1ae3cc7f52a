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

void CueRowGeometry::reset(std::vector<int> heights)
{
    m_heights = std::move(heights);
    m_tops.resize(m_heights.size());
    int top = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_tops[i] = top;
        top += m_heights[i];
    }
}

void CueRowGeometry::setHeight(qsizetype row, int height)
{
    const int delta = height - m_heights[size_t(row)];
    m_heights[size_t(row)] = height;
    for (size_t below = size_t(row) + 1; below < m_tops.size(); ++below)
        m_tops[below] += delta;
}

qsizetype CueRowGeometry::rowAt(int y) const
{
    if (m_tops.empty())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::max<qsizetype>(0, qsizetype(it - m_tops.begin()) - 1);
}

int CueRowGeometry::centredScroll(qsizetype row, int viewHeight) const
{
    return top(row) + height(row) / 2 - viewHeight / 2;
}

int CueRowGeometry::revealScroll(qsizetype row, int viewHeight, int current) const
{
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

    // Edits come in bursts; the rows are measured again once per turn of the event loop.
    auto later = [this] {
        if (m_rebuildPending)
            return;
        m_rebuildPending = true;
        QTimer::singleShot(0, this, [this] {
            if (m_rebuildPending)
                rebuild();
        });
    };
    qelo::subtitles::SubtitleEditor *editor = &state->editor();
    connect(editor, &qelo::subtitles::SubtitleEditor::cueChanged, this, [this](qsizetype row) { m_changedCues.append(row); });
    for (const auto structural : {&qelo::subtitles::SubtitleEditor::cueInserted, &qelo::subtitles::SubtitleEditor::cueRemoved})
        connect(editor, structural, this, [this] { m_rowsChanged = true; });
    connect(editor, &qelo::subtitles::SubtitleEditor::cueMoved, this, [this] { m_rowsChanged = true; });
    connect(editor, &qelo::subtitles::SubtitleEditor::cuesChanged, this, &CueListView::followEdit);
    connect(editor, &qelo::subtitles::SubtitleEditor::selectionChanged, this, [this] { rebuild(); });
    connect(state, &SubtitleEditorState::findChanged, this, later);
    connect(state, &SubtitleEditorState::playingChanged, this, [this] {
        placeEditor();
        viewport()->update();
    });
    connect(&state->settings(), &app::AppSettings::subtitleMaxCharsChanged, this, later);
    connect(state, &SubtitleEditorState::revealRowRequested, this, [this](const QUuid &id) {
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
    return m_rowOfCue.value(id, -1);
}

int CueListView::rowHeight(qsizetype cueIndex, bool *changed) const
{
    const store::TranscriptSegment &cue = m_state->editor().cues().at(cueIndex);
    const int width = viewport()->width();
    MeasuredRow &row = m_measured[cue.id];
    *changed = row.height == 0 || row.start != cue.start || row.end != cue.end || row.text != cue.text
               || row.translation != cue.translation;
    if (*changed || row.width != width || row.showTranslation != m_showTranslation) {
        row = {cue.text, cue.translation, cue.start, cue.end, m_showTranslation, width,
               cueRowHeight(cue, m_showTranslation, width)};
    }
    return row.height;
}

void CueListView::rebuild(bool everything)
{
    m_rebuildPending = false;
    const qelo::subtitles::CueList &cues = m_state->editor().cues();
    const bool showTranslation = m_state->editor().hasTranslation();
    everything = everything || showTranslation != m_showTranslation;
    m_showTranslation = showTranslation;
    m_rows = visibleRows(cues, m_state->listFilter());

    bool sameRows = m_rowIds.size() == m_rows.size();
    for (qsizetype row = 0; sameRows && row < m_rows.size(); ++row)
        sameRows = m_rowIds[row] == cues.at(m_rows[row]).id;
    if (!sameRows) {
        everything = true;
        m_rowIds.resize(m_rows.size());
        m_rowOfCue.clear();
        m_rowOfCue.reserve(m_rows.size());
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            m_rowIds[row] = cues.at(m_rows[row]).id;
            m_rowOfCue.insert(m_rowIds[row], row);
        }
    }

    const CueRowGeometry previous = m_geometry;
    std::vector<int> heights;
    heights.reserve(size_t(m_rows.size()));
    QList<qsizetype> changedRows;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        bool changed = false;
        heights.push_back(rowHeight(m_rows[row], &changed));
        if (changed)
            changedRows.append(row);
    }
    // The selected row holds real fields: it is as tall as they are laid out.
    if (const auto selection = m_state->editor().selection()) {
        if (const qsizetype row = rowOfCue(*selection); row >= 0 && m_editor->cueId() == *selection)
            heights[size_t(row)] = std::max(heights[size_t(row)], m_editor->neededHeight(viewport()->width()));
    }
    m_geometry.reset(std::move(heights));
    if (m_measured.size() > 2 * cues.size() + 64)
        m_measured.clear();
    verticalScrollBar()->setRange(0, std::max(0, m_geometry.total() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    placeEditor();

    if (everything || previous.count() != m_geometry.count()) {
        viewport()->update();
        return;
    }
    // Only what moved or changed is painted again.
    const int offset = verticalScrollBar()->value();
    for (qsizetype row = 0; row < m_geometry.count(); ++row) {
        if (previous.top(row) != m_geometry.top(row) || previous.height(row) != m_geometry.height(row)) {
            viewport()->update(QRect(0, m_geometry.top(row) - offset, viewport()->width(), viewport()->height()));
            break;
        }
    }
    for (qsizetype row : std::as_const(changedRows))
        viewport()->update(QRect(0, m_geometry.top(row) - offset, viewport()->width(), m_geometry.height(row)));
}

void CueListView::followEdit()
{
    const QList<qsizetype> changed = std::exchange(m_changedCues, {});
    if (std::exchange(m_rowsChanged, false) || !refreshRows(changed))
        rebuild(false);
}

bool CueListView::refreshRows(const QList<qsizetype> &cueIndices)
{
    if (m_rebuildPending || m_geometry.count() != m_rows.size()
        || m_state->editor().hasTranslation() != m_showTranslation)
        return false;
    const qelo::subtitles::CueList &cues = m_state->editor().cues();
    const FindFilter filter = m_state->listFilter();
    const std::optional<QUuid> selection = m_state->editor().selection();
    const int offset = verticalScrollBar()->value();
    const int width = viewport()->width();
    for (qsizetype index : cueIndices) {
        const QUuid &id = cues.at(index).id;
        const qsizetype row = rowOfCue(id);
        if (filter.active && (row >= 0) != filter.matches.contains(id))
            return false;
        if (row < 0)
            continue;
        bool changed = false;
        int height = rowHeight(index, &changed);
        // The row with the fields paints itself as they change.
        const bool hasFields = selection == id && m_editor->cueId() == id;
        if (hasFields)
            height = std::max(height, m_editor->neededHeight(width));
        if (height != m_geometry.height(row)) {
            // The rows below move too.
            m_geometry.setHeight(row, height);
            viewport()->update(QRect(0, m_geometry.top(row) - offset, width, viewport()->height()));
        } else if (changed && !hasFields) {
            viewport()->update(QRect(0, m_geometry.top(row) - offset, width, height));
        }
    }
    verticalScrollBar()->setRange(0, std::max(0, m_geometry.total() - viewport()->height()));
    placeEditor();
    return true;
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
    m_editor->setContent(content);
    m_editor->setGeometry(0, m_geometry.top(row) - verticalScrollBar()->value(), viewport()->width(),
                          m_geometry.height(row));
    m_editor->show();
}

void CueListView::scrollToRow(qsizetype row, bool centre)
{
    if (row < 0 || row >= m_geometry.count())
        return;
    const int current = verticalScrollBar()->value();
    const int target = std::clamp(centre ? m_geometry.centredScroll(row, viewport()->height())
                                         : m_geometry.revealScroll(row, viewport()->height(), current),
                                  0, verticalScrollBar()->maximum());
    if (target != current)
        animateTo(target);
}

void CueListView::animateTo(int value)
{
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
    if (m_state->listFilter().active)
        content.found = m_state->findText();
    paintCueRow(painter, rect, content, this, m_tagPainter);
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
    for (qsizetype row = m_geometry.rowAt(area.top() + offset); row < m_geometry.count(); ++row) {
        const int top = m_geometry.top(row) - offset;
        if (top > area.bottom())
            break;
        if (m_editor->isVisible() && selection && m_state->editor().cues().at(m_rows[row]).id == *selection)
            continue;
        paintRow(painter, row, QRect(0, top, width, m_geometry.height(row)));
    }
}

void CueListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    rebuild();
}

void CueListView::scrollContentsBy(int, int)
{
    placeEditor();
    viewport()->update();
}

void CueListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_geometry.count() == 0)
        return;
    const int y = event->position().toPoint().y() + verticalScrollBar()->value();
    if (y >= m_geometry.total())
        return;
    const qsizetype row = m_geometry.rowAt(y);
    const QUuid id = m_state->editor().cues().at(m_rows[row]).id;
    // Fields of the row being left commit first.
    m_state->clearFocus();
    m_state->activateCue(id);
    // A click on the text column goes on into the new row's text field, caret at the click.
    const QPoint local = event->position().toPoint();
    if (local.x() >= CueRowMetrics::textLeft() && m_editor->isVisible() && m_editor->cueId() == id) {
        const QPoint inEditor = m_editor->mapFrom(viewport(), local);
        CueTextField *field = m_editor->textField();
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
