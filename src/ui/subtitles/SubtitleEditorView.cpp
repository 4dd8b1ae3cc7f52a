/*
 * Builds the subtitle editor screen and keeps its widgets in step with one SubtitleEditorState.
 * Clicks, timeline requests and shortcuts go into the state; the signals of the state, the editor
 * and the player come back to the refresh methods, which read the current values again rather than
 * take them from the signal. Showing and hiding the screen start and stop the state in pairs,
 * tracked by m_appeared. The widgets hold plain pointers to the player, the state and the editor,
 * so the constructor creates those first and the destructor deletes the widgets before them.
 */
#include "ui/subtitles/SubtitleEditorView.h"

#include "app/AppSettings.h"
#include "store/Transcript.h"
#include "subtitles/SubtitleEditor.h"
#include "subtitles/TimelineModel.h"
#include "design/Indicators.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/EditorBars.h"
#include "ui/subtitles/EditorDialogs.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/EditorToolbar.h"
#include "ui/subtitles/SubtitleTimeline.h"
#include "ui/subtitles/SubtitleVideoView.h"
#include "ui/subtitles/VideoLayout.h"
#include "ui/transcript/PlayerBar.h"
#include "ui/transcript/TranscriptPlayer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QHideEvent>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qelo::ui::subtitles {

namespace Theme = design::Theme;
using design::ButtonKind;
using design::Icon;
using design::IconButton;
using design::QelButton;
using design::QelSize;

namespace {

// The dark pane of the video: the picture at the height the pane allows, the transport row under it, both
// centred vertically.
class VideoPane : public QWidget
{
public:
    // The pane becomes the Qt parent of both widgets and places them itself, without a layout. The
    // player is only borrowed and must outlive the pane.
    VideoPane(EditorPlayer *player, SubtitleVideoView *video, QWidget *transport, QWidget *parent = nullptr)
        : QWidget(parent), m_player(player), m_video(video), m_transport(transport)
    {
        video->setParent(this);
        transport->setParent(this);
        design::Theme::forceAppearance(this, design::Appearance::dark);
        // A new video size changes the picture's height without resizing the pane, so no resize
        // event would correct the layout.
        connect(player, &EditorPlayer::videoSizeChanged, this, [this] { place(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::grey975);
    }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // The 28 is a gap of 14 above and 14 below the transport row. With a pane 600 high, a picture
    // of 300 and a row of 40, the total is 368, the picture starts at 116 and the row at 430. If
    // the total exceeds the pane's height, the top stays at 0 and the excess runs off the bottom.
    void place()
    {
        const double videoHeight = videoHeightInPane(m_player->videoSize(), size());
        const int transportHeight = m_transport->sizeHint().height() + 28;
        const int total = int(videoHeight) + transportHeight;
        const int top = std::max(0, (height() - total) / 2);
        m_video->setGeometry(0, top, width(), int(videoHeight));
        // The row keeps 24 pixels free on each side; a pane narrower than 48 gives width 0 instead
        // of a negative one.
        m_transport->setGeometry(24, top + int(videoHeight) + 14, std::max(width() - 48, 0),
                                 m_transport->sizeHint().height());
    }

    EditorPlayer *m_player;
    SubtitleVideoView *m_video;
    QWidget *m_transport;
};

} // namespace

// The members are initialised in the order of their declaration: m_player must be filled before
// m_state, which takes its plain pointer, and m_desktopDialogs before m_dialogs.
SubtitleEditorView::SubtitleEditorView(store::Transcript &project, app::AppSettings &settings,
                                       std::unique_ptr<EditorPlayer> player, EditorServices services, QWidget *parent)
    : QWidget(parent),
      m_player(std::move(player)),
      m_state(std::make_unique<SubtitleEditorState>(project, settings, m_player.get(), std::move(services))),
      m_desktopDialogs(std::make_unique<DesktopEditorDialogs>()),
      m_dialogs(m_desktopDialogs.get())
{
    // A click on the bare background takes the keyboard focus out of a field and onto the screen.
    setFocusPolicy(Qt::ClickFocus);
    SubtitleEditorState *state = m_state.get();

    // Header.
    auto *back = new design::PlainButton(Icon::chevronLeft, 16, tr("字幕"), 14);
    back->setToolTip(tr("返回字幕列表"));
    m_stats = new EditorLabel(Theme::inkTertiary, Theme::font(design::Face::regular, 14));
    m_busyGroup = new QWidget;
    auto *busyRow = new QHBoxLayout(m_busyGroup);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(8);
    busyRow->addWidget(new design::BusyDots(5));
    m_busyText = new EditorLabel(Theme::inkTertiary, Theme::font(design::Face::regular, 13));
    busyRow->addWidget(m_busyText);
    auto *cancel = new IconButton(Icon::close, tr("取消"), ButtonKind::quiet, QelSize::sm);
    // Clicking the button leaves the focus, and so the caret of a field being edited, where it is.
    cancel->setFocusPolicy(Qt::NoFocus);
    busyRow->addWidget(cancel);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(back);
    header->addWidget(m_stats);
    header->addStretch(1);
    header->addWidget(m_busyGroup);

    m_toolbar = new EditorToolbar(state, m_dialogs);
    auto *head = new QVBoxLayout;
    head->setContentsMargins(24, 4, 24, 12);
    head->setSpacing(8);
    head->addLayout(header);
    head->addWidget(m_toolbar);

    // Video pane.
    m_video = new SubtitleVideoView(m_player.get());
    auto *transport = new QWidget;
    auto *transportRow = new QHBoxLayout(transport);
    transportRow->setContentsMargins(0, 0, 0, 0);
    // Without a transcript player the row stays empty and m_playerBar stays null, so users of
    // playerBar() must check it.
    if (TranscriptPlayer *shared = m_player->transcriptPlayer()) {
        // The space bar is the screen's own key, which knows when a field is being edited.
        m_playerBar = new PlayerBar(*shared, false);
        m_playerBar->playButton()->setFocusPolicy(Qt::NoFocus);
        m_playerBar->speedButton()->setFocusPolicy(Qt::NoFocus);
        transportRow->addWidget(m_playerBar);
    }
    m_videoPane = new VideoPane(m_player.get(), m_video, transport);

    // Right-hand column.
    m_commands = new CueCommandBar(state);
    m_findRule = new design::Hairline(false);
    m_find = new FindBar(state);
    m_list = new CueListView(state);
    auto *empty = new design::EmptyState(Icon::captions, tr("沒有字幕"), design::EmptyState::Tone::blue);
    auto *addFirst = new QelButton(tr("加入字幕"), ButtonKind::secondary, QelSize::sm);
    auto *importFirst = new QelButton(tr("匯入字幕檔…"), ButtonKind::secondary, QelSize::sm);
    empty->addAction(addFirst);
    empty->addAction(importFirst);
    m_empty = empty;
    m_listStack = new QStackedWidget;
    // Both pages live in the stack for the whole life of the view; refreshList() picks the visible
    // one.
    m_listStack->addWidget(m_list);
    m_listStack->addWidget(m_empty);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(m_commands);
    columnLayout->addWidget(m_findRule);
    columnLayout->addWidget(m_find);
    columnLayout->addWidget(new design::Hairline(false));
    columnLayout->addWidget(m_listStack, 1);

    m_workArea = new QWidget;
    auto *work = new QHBoxLayout(m_workArea);
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    work->addWidget(m_videoPane);
    // The fixed width of 1 and the expanding height turn this hairline into the vertical line
    // between video and cues.
    auto *divider = new design::Hairline(false);
    divider->setFixedWidth(1);
    divider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    work->addWidget(divider);
    work->addWidget(column, 1);

    // The timeline works directly on the state's editor and timeline model, so edits made
    // elsewhere need no copying into it.
    m_timeline = new SubtitleTimeline(&state->editor(), m_player.get(), &state->timeline());
    m_timeline->setFixedHeight(124);

    auto *screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    screen->addLayout(head);
    screen->addWidget(new design::Hairline(false));
    screen->addWidget(m_workArea, 1);
    screen->addWidget(new design::Hairline(false));
    screen->addWidget(m_timeline);

    connect(back, &QAbstractButton::clicked, state, &SubtitleEditorState::closeEditor);
    // One button serves both kinds of work, so it cancels both without asking which one is
    // running.
    connect(cancel, &QAbstractButton::clicked, state, [state] {
        state->cancelTranslation();
        state->cancelImport();
    });
    connect(m_video, &SubtitleVideoView::clicked, state, &SubtitleEditorState::togglePlayback);
    connect(addFirst, &QAbstractButton::clicked, state, &SubtitleEditorState::addCueAtPlayhead);
    connect(importFirst, &QAbstractButton::clicked, m_toolbar, &EditorToolbar::importSubtitleFile);
    connect(m_commands, &CueCommandBar::splitRequested, this, &SubtitleEditorView::splitSelectedCue);
    connect(m_timeline, &SubtitleTimeline::requested, state, &SubtitleEditorState::handleTimelineRequest);
    connect(state, &SubtitleEditorState::peaksChanged, this, [this] { m_timeline->setPeaks(m_state->peaks()); });
    connect(state, &SubtitleEditorState::closeRequested, this, &SubtitleEditorView::closed);
    // The error is shown on the next pass of the event loop, once the code that set it has
    // returned, so no dialog opens in the middle of a change of state.
    connect(state, &SubtitleEditorState::errorChanged, this, [this] {
        QTimer::singleShot(0, this, &SubtitleEditorView::showPendingError);
    });
    connect(state, &SubtitleEditorState::busyChanged, this, &SubtitleEditorView::refreshHeader);
    connect(state, &SubtitleEditorState::titleChanged, this, &SubtitleEditorView::refreshHeader);
    connect(state, &SubtitleEditorState::playingChanged, this, &SubtitleEditorView::refreshVideo);
    connect(state, &SubtitleEditorState::findChanged, this, &SubtitleEditorView::refreshFind);
    connect(state, &SubtitleEditorState::focusChanged, this, &SubtitleEditorView::refreshShortcuts);
    // The focus moves only if it sits on a widget inside this screen; otherwise a release would
    // pull it away from another part of the program.
    connect(state, &SubtitleEditorState::keyboardFocusReleased, this, [this] {
        QWidget *focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused))
            setFocus(Qt::OtherFocusReason);
    });
    auto &editor = state->editor();
    // A change of cues can alter the statistics, the lines over the video and whether the list is
    // empty, so all three are read again.
    connect(&editor, &qelo::subtitles::SubtitleEditor::cuesChanged, this, [this] {
        refreshHeader();
        refreshVideo();
        refreshList();
    });
    // The overlay is refreshed for style, selection and playback too, not only for changed cue
    // text.
    connect(&editor, &qelo::subtitles::SubtitleEditor::styleChanged, this, &SubtitleEditorView::refreshVideo);
    connect(&editor, &qelo::subtitles::SubtitleEditor::selectionChanged, this, &SubtitleEditorView::refreshVideo);
    connect(m_player.get(), &EditorPlayer::playingChanged, this, &SubtitleEditorView::refreshVideo);

    // The signals connected above report only later changes, so the first display is set here by
    // hand. The shortcuts must be built before refreshShortcuts(), which walks the list that
    // buildShortcuts() fills.
    buildShortcuts();
    refreshHeader();
    refreshVideo();
    refreshFind();
    refreshList();
    refreshShortcuts();
}

// The three disconnects come before the deletion so that a signal raised while the widgets go
// cannot call a refresh method that touches a deleted one. The members are still alive in this
// body, so the state can be told to disappear last, for a screen destroyed without having been
// hidden.
SubtitleEditorView::~SubtitleEditorView()
{
    // The views go first, while the state, the editor and the player they point at still exist.
    m_state->disconnect(this);
    m_state->editor().disconnect(this);
    m_player->disconnect(this);
    // Direct children only: each deletes its own children, and a recursive list would hold
    // pointers to widgets already gone with their parents.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    if (m_appeared)
        m_state->disappear();
}

// The toolbar keeps a pointer of its own, so both are changed together. The view does not take
// ownership: the caller keeps the dialogs alive as long as they are set here.
void SubtitleEditorView::setDialogs(EditorDialogs *dialogs)
{
    m_dialogs = dialogs;
    m_toolbar->setDialogs(dialogs);
}

QWidget *SubtitleEditorView::emptyState() const
{
    return m_empty;
}

// Show events also arrive when a minimised window is restored. m_appeared lets only the first one
// after a real hide start the state and move the focus.
void SubtitleEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_state->appear();
    // The overlay is read again because appearing may have changed what the state wants shown.
    refreshVideo();
    // The screen's keys work from the start: the keyboard focus comes into the screen, on no field.
    if (!isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

void SubtitleEditorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Leaving the screen (another section, or the window closed, which only hides it) stops playback and
    // translation and saves; a minimised window is still the screen.
    if (event->spontaneous() || !m_appeared)
        return;
    // Clearing the flag lets the next show start the state again and keeps the destructor from
    // ending it a second time.
    m_appeared = false;
    m_state->disappear();
}

void SubtitleEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface.in(this));
}

// The pane's width is fixed anew from the work area's width, cut to whole pixels; the cue column
// takes the rest through its stretch.
void SubtitleEditorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_videoPane->setFixedWidth(int(videoPaneWidth(m_workArea->width())));
}

// The shortcut fires only while the focus is on this screen or a widget inside it, which is why
// the view takes the focus when it appears and when a field releases it. Holding a key down
// repeats the action. The view owns the returned shortcut.
QShortcut *SubtitleEditorView::shortcut(const QKeySequence &keys, std::function<void()> action)
{
    auto *shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    shortcut->setAutoRepeat(true);
    connect(shortcut, &QShortcut::activated, this, std::move(action));
    return shortcut;
}

void SubtitleEditorView::buildShortcuts()
{
    SubtitleEditorState *state = m_state.get();
    // Ties a key to the rule of its button: the enabled state is looked up at each key press, not
    // when the shortcut is built, so a disabled command cannot be run from the keyboard. The
    // button is held by plain pointer.
    auto whenEnabled = [](QAbstractButton *button, std::function<void()> action) {
        return [button, action = std::move(action)] {
            if (button->isEnabled())
                action();
        };
    };
    // These act on the cues whatever has the focus.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_I), [state] { state->addCueAtPlayhead(); });
    // The split goes through the view's own method rather than straight to the state, because only
    // the view can find the caret.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), whenEnabled(m_commands->splitButton(), [this] { splitSelectedCue(); }));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_J),
             whenEnabled(m_commands->mergeButton(), [state] { state->mergeSelectedCue(); }));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft),
             whenEnabled(m_commands->startButton(), [state] { state->setSelectedCueEdge(true); }));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight),
             whenEnabled(m_commands->endButton(), [state] { state->setSelectedCueEdge(false); }));
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [state] { state->toggleFind(); });
    // These reach a field being edited instead.
    m_whileNotEditing = {
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace),
                 whenEnabled(m_commands->deleteButton(), [state] { state->deleteSelectedCue(); })),
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), whenEnabled(m_commands->undoButton(), [state] { state->undo(); })),
        shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                 whenEnabled(m_commands->redoButton(), [state] { state->redo(); })),
        shortcut(QKeySequence(Qt::Key_Space), [state] { state->togglePlayback(); }),
        shortcut(QKeySequence(Qt::Key_Up), [state] { state->stepSelection(-1); }),
        shortcut(QKeySequence(Qt::Key_Down), [state] { state->stepSelection(1); }),
        shortcut(QKeySequence(Qt::Key_Left), [state] { state->seekBackFive(); }),
        shortcut(QKeySequence(Qt::Key_Right), [state] { state->seekForwardFive(); }),
    };
}

// A disabled shortcut lets its key press through to the focused widget. With a field in use, a key
// for which keyReachesField() answers true thus acts in the field; when editing ends, this must
// run again to give the key back to the screen.
void SubtitleEditorView::refreshShortcuts()
{
    const bool editing = m_state->isEditingField();
    for (QShortcut *shortcut : std::as_const(m_whileNotEditing)) {
        // Each of these shortcuts holds a single key combination, so the first one is the whole
        // sequence.
        const QKeyCombination key = shortcut->key()[0];
        shortcut->setEnabled(!keyReachesField(key.key(), key.keyboardModifiers(), editing));
    }
}

// Hands the state a function that finds the caret when asked. The focus is read at that moment, so
// whatever starts the split must leave it in the text field for the caret to count.
void SubtitleEditorView::splitSelectedCue()
{
    m_state->splitSelectedCue([this](const QString &cueText) -> std::optional<qsizetype> {
        auto *field = qobject_cast<CueTextField *>(QApplication::focusWidget());
        if (!field)
            return std::nullopt;
        // The caret position counts in the field's text while the answer must count in the cue's
        // text, so both texts are passed for the conversion.
        return textCursorOffset(cueText, field->toPlainText(), field->textCursor().position());
    });
}

void SubtitleEditorView::refreshHeader()
{
    m_stats->setText(m_state->statsText());
    const std::optional<QString> busy = m_state->busy();
    // Hiding the group takes the dots, the text and the cancel button away together when the state
    // reports no work.
    m_busyGroup->setVisible(busy.has_value());
    m_busyText->setText(busy.value_or(QString()));
}

void SubtitleEditorView::refreshVideo()
{
    m_video->setLines(m_state->videoLines());
}

// The line above the find bar goes with it; left visible, it would sit directly on the line below
// the bar.
void SubtitleEditorView::refreshFind()
{
    const bool shown = m_state->showFind();
    m_findRule->setVisible(shown);
    m_find->setVisible(shown);
}

void SubtitleEditorView::refreshList()
{
    m_listStack->setCurrentWidget(m_state->editor().cues().isEmpty() ? m_empty : static_cast<QWidget *>(m_list));
}

// Several error changes may queue several calls before the first one runs. A call that finds no
// message does nothing.
void SubtitleEditorView::showPendingError()
{
    // The message is held as a copy, so the dialog's text does not depend on the state while it is
    // shown.
    const std::optional<QString> message = m_state->errorMessage();
    if (!message)
        return;
    if (m_dialogs)
        m_dialogs->showError(window(), *message);
    // The error is cleared even when no dialogs are set, otherwise a later call would bring up the
    // old message.
    m_state->clearError();
}

} // namespace qelo::ui::subtitles
