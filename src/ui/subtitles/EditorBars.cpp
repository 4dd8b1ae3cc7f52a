/*
 * Builds the command row and the find bar of the subtitle editor, two views over one shared
 * SubtitleEditorState. Clicks and typed text go to the state, except the split, which is sent out
 * as a signal. Signals from the state and its editor then lead back to each bar's refresh, which
 * reads the current values again instead of keeping copies. Keyboard focus in the find bar runs
 * both ways: the event filter reports it to the state, and focusChanged moves it to the field the
 * state names.
 */
#include "ui/subtitles/EditorBars.h"
#include "ui/subtitles/CommandBarState.h"

#include "subtitles/SubtitleEditor.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/SubtitleEditorState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;
using design::ButtonKind;
using design::Icon;
using design::IconButton;
using design::QelButton;
using design::QelSize;

namespace {

// The thin upright rule between the cue commands and the time commands.
class BarDivider : public QWidget
{
public:
    explicit BarDivider(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(5, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // One pixel at x = 2 in the fixed width of 5 leaves two empty pixels on each side.
        painter.fillRect(QRect(2, 0, 1, height()), Theme::line.in(this));
    }
};

// A find field that lets the cue command keys through.
class FindLineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override
    {
        // Returning true ends the handling here, so QLineEdit never sees the event and cannot take
        // the key for its own editing.
        if (passCueCommandKeys(event))
            return true;
        return QLineEdit::event(event);
    }
};

} // namespace

CueCommandBar::CueCommandBar(SubtitleEditorState *state, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_add(new IconButton(Icon::plus, tr("在播放位置加入字幕（Ctrl+I）"), ButtonKind::quiet, QelSize::sm)),
      m_split(new IconButton(Icon::scissors, tr("分割（Ctrl+K）"), ButtonKind::quiet, QelSize::sm)),
      m_merge(new IconButton(Icon::merge, tr("與下一句合併（Ctrl+J）"), ButtonKind::quiet, QelSize::sm)),
      m_delete(new IconButton(Icon::trash, tr("刪除（Ctrl+Backspace）"), ButtonKind::quiet, QelSize::sm)),
      m_start(new QelButton(tr("起點"), ButtonKind::secondary, QelSize::sm)),
      m_end(new QelButton(tr("終點"), ButtonKind::secondary, QelSize::sm)),
      m_undo(new IconButton(Icon::undo, tr("復原（Ctrl+Z）"), ButtonKind::quiet, QelSize::sm)),
      m_redo(new IconButton(Icon::redo, tr("重做（Ctrl+Shift+Z）"), ButtonKind::quiet, QelSize::sm))
{
    m_start->setToolTip(tr("把起點設為播放位置（Ctrl+[）"));
    m_end->setToolTip(tr("把終點設為播放位置（Ctrl+]）"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 9, 24, 9);
    row->setSpacing(8);
    // The buttons are created without a parent; adding them to this layout makes the bar their
    // parent, and so their owner.
    for (QWidget *w : std::initializer_list<QWidget *>{m_add, m_split, m_merge, m_delete, new BarDivider, m_start, m_end})
        row->addWidget(w);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_undo);
    row->addWidget(m_redo);
    // Without a focus policy, a click leaves the keyboard focus and the caret in the field being
    // edited, which the split relies on.
    for (QWidget *w : std::initializer_list<QWidget *>{m_add, m_split, m_merge, m_delete, m_start, m_end, m_undo, m_redo})
        w->setFocusPolicy(Qt::NoFocus);

    connect(m_add, &QAbstractButton::clicked, state, &SubtitleEditorState::addCueAtPlayhead);
    connect(m_split, &QAbstractButton::clicked, this, &CueCommandBar::splitRequested);
    connect(m_merge, &QAbstractButton::clicked, state, &SubtitleEditorState::mergeSelectedCue);
    connect(m_delete, &QAbstractButton::clicked, state, &SubtitleEditorState::deleteSelectedCue);
    // The flag picks the edge: true sets the start, false the end. Passing the state as context
    // drops the connection when the state is destroyed.
    connect(m_start, &QAbstractButton::clicked, state, [state] { state->setSelectedCueEdge(true); });
    connect(m_end, &QAbstractButton::clicked, state, [state] { state->setSelectedCueEdge(false); });
    connect(m_undo, &QAbstractButton::clicked, state, &SubtitleEditorState::undo);
    connect(m_redo, &QAbstractButton::clicked, state, &SubtitleEditorState::redo);

    // These connections bind to the editor object the state holds now, so the bar follows that one
    // object for its whole life.
    auto &editor = state->editor();
    connect(&editor, &qelo::subtitles::SubtitleEditor::selectionChanged, this, &CueCommandBar::refresh);
    connect(&editor, &qelo::subtitles::SubtitleEditor::canUndoChanged, this, &CueCommandBar::refresh);
    connect(&editor, &qelo::subtitles::SubtitleEditor::canRedoChanged, this, &CueCommandBar::refresh);
    connect(&editor, &qelo::subtitles::SubtitleEditor::cuesChanged, this, &CueCommandBar::refresh);
    // The signals report later changes only, so the first enablement has to be set by hand.
    refresh();
}

void CueCommandBar::refresh()
{
    const auto &editor = m_state->editor();
    // Enablement rests on just three facts: whether there is a selection, an undo step and a redo
    // step. With no selection and nothing to undo or redo, the result depends on commandBarState
    // alone.
    const CommandBarState bar = commandBarState(editor.selection().has_value(), editor.canUndo(), editor.canRedo());
    m_split->setEnabled(bar.split);
    m_merge->setEnabled(bar.merge);
    m_delete->setEnabled(bar.remove);
    m_start->setEnabled(bar.setStart);
    m_end->setEnabled(bar.setEnd);
    m_undo->setEnabled(bar.undo);
    m_redo->setEnabled(bar.redo);
}

FindBar::FindBar(SubtitleEditorState *state, QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_find(new FindLineEdit),
      m_replace(new FindLineEdit),
      m_count(new EditorLabel(Theme::inkTertiary, Theme::font(design::Face::regular, 13))),
      m_track(new design::QelSelect(design::choiceOptions<SubtitleTrack>(
          {{SubtitleTrack::original, tr("原文")}, {SubtitleTrack::translation, tr("譯文")}}))),
      m_replaceAll(new QelButton(tr("全部取代"), ButtonKind::secondary, QelSize::sm))
{
    m_find->setPlaceholderText(tr("尋找"));
    m_replace->setPlaceholderText(tr("取代為"));
    for (QLineEdit *field : {m_find, m_replace}) {
        field->setFont(Theme::font(design::Face::regular, 13));
        // The filter runs before the field's own event handling, so Escape and focus changes reach
        // FindBar first.
        field->installEventFilter(this);
    }
    m_count->setMinimumWidth(40);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 10, 24, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->addWidget(new design::FieldChrome(m_find), 0, 0);
    auto *findTail = new QHBoxLayout;
    findTail->setSpacing(8);
    findTail->addWidget(m_count);
    findTail->addStretch(1);
    auto *close = new IconButton(Icon::close, tr("關閉"), ButtonKind::quiet, QelSize::sm);
    close->setFocusPolicy(Qt::NoFocus);
    findTail->addWidget(close);
    grid->addLayout(findTail, 0, 1);
    grid->addWidget(new design::FieldChrome(m_replace), 1, 0);
    auto *replaceTail = new QHBoxLayout;
    replaceTail->setSpacing(8);
    replaceTail->addWidget(m_track);
    replaceTail->addWidget(m_replaceAll);
    grid->addLayout(replaceTail, 1, 1);
    // The fields take all the spare width, while the column with the count and buttons keeps its
    // natural size.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 0);

    // The fields and the track are filled before their signals are connected, so loading the
    // state's values does not write them straight back to it.
    m_find->setText(state->findText());
    m_replace->setText(state->replaceText());
    m_track->setSelection(QVariant::fromValue(state->findTrack()));
    connect(m_find, &QLineEdit::textChanged, state, &SubtitleEditorState::setFindText);
    connect(m_replace, &QLineEdit::textChanged, state, &SubtitleEditorState::setReplaceText);
    connect(m_track, &design::ChoiceControl::selectionChanged, this,
            [this] { m_state->setFindTrack(m_track->selectionAs<SubtitleTrack>()); });
    // The close button and Escape share this toggle; both act while the bar is in use, so toggling
    // closes it.
    connect(close, &QAbstractButton::clicked, state, &SubtitleEditorState::toggleFind);
    connect(m_replaceAll, &QAbstractButton::clicked, state, &SubtitleEditorState::replaceAllMatches);
    connect(state, &SubtitleEditorState::findChanged, this, &FindBar::refresh);
    connect(&state->editor(), &qelo::subtitles::SubtitleEditor::cuesChanged, this, &FindBar::refresh);
    // Moves the keyboard focus to the field the state names; an empty focus or one outside this
    // bar matches neither branch. The hasFocus checks matter because focusing a field makes
    // eventFilter call setFocus on the state again, and they stop that from going round in a
    // circle.
    connect(state, &SubtitleEditorState::focusChanged, this, [this] {
        const std::optional<EditorFocus> focus = m_state->focus();
        if (focus == EditorFocus::find() && !m_find->hasFocus())
            m_find->setFocus(Qt::OtherFocusReason);
        else if (focus == EditorFocus::replace() && !m_replace->hasFocus())
            m_replace->setFocus(Qt::OtherFocusReason);
    });
    refresh();
}

QString FindBar::countText() const
{
    return m_count->text();
}

void FindBar::refresh()
{
    // While the bar is hidden and find is closed, the matches are not gathered on every cue
    // change. Testing showFind as well lets a refresh through when the state has opened find but
    // the widget is not shown yet.
    if (!isVisibleTo(parentWidget()) && !m_state->showFind())
        return;
    const qsizetype matches = m_state->matches().size();
    m_count->setText(findCountText(m_state->findText(), matches));
    m_replaceAll->setEnabled(matches > 0);
    // Without a translation there is only one text to search, so the choice of track is hidden.
    m_track->setVisible(m_state->editor().hasTranslation());
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_find || watched == m_replace) {
        const EditorFocus mine = watched == m_find ? EditorFocus::find() : EditorFocus::replace();
        if (event->type() == QEvent::FocusIn) {
            m_state->setFocus(mine);
        } else if (event->type() == QEvent::FocusOut) {
            // Clears the focus only if it still names this field. When the state moves from find
            // to replace, it already names replace by the time the find field loses focus, and
            // clearing it then would wipe out the new target.
            if (m_state->focus() == mine)
                m_state->setFocus(std::nullopt);
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            m_state->toggleFind();
            // Consumes Escape so that the field does not handle it too. Focus events are not
            // consumed, because the field needs them to show its caret.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qelo::ui::subtitles
