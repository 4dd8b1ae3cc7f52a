#pragma once

#include "ui/subtitles/SubtitleEditorState.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QShortcut;
class QStackedWidget;

namespace qelo::design {
class BusyDots;
class IconButton;
class QelButton;
} // namespace qelo::design

namespace qelo::ui {
class PlayerBar;
}

namespace qelo::ui::subtitles {

class CueCommandBar;
class CueListView;
class EditorDialogs;
class EditorToolbar;
class FindBar;
class SubtitleTimeline;
class SubtitleVideoView;

// The full-window editor of one subtitle project: a header with the statistics and the busy display, the
// toolbar, the video with its subtitle overlay beside the cue list (with the cue commands and the find bar
// above it), and the waveform timeline at the bottom. Keys act window-wide, minding which field is edited.
class SubtitleEditorView : public QWidget
{
    Q_OBJECT

public:
    // `player` is taken over; the dialogs default to the desktop's.
    SubtitleEditorView(store::Transcript &project, app::AppSettings &settings, std::unique_ptr<EditorPlayer> player,
                       EditorServices services, QWidget *parent = nullptr);
    ~SubtitleEditorView() override;

    SubtitleEditorState &state() const { return *m_state; }
    void setDialogs(EditorDialogs *dialogs);

    SubtitleVideoView *videoView() const { return m_video; }
    SubtitleTimeline *timelineView() const { return m_timeline; }
    CueListView *cueList() const { return m_list; }
    CueCommandBar *commandBar() const { return m_commands; }
    FindBar *findBar() const { return m_find; }
    EditorToolbar *toolbar() const { return m_toolbar; }
    QLabel *statsLabel() const { return m_stats; }
    // The transport under the video; none when the player has no transcript player behind it.
    PlayerBar *playerBar() const { return m_playerBar; }
    QWidget *emptyState() const;
    // The split run by Ctrl+K and the scissors: the caret of the selected cue's focused text field counts.
    void splitSelectedCue();

signals:
    // The back button, or a re-transcription: the project list comes back.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildShortcuts();
    void refreshShortcuts();
    void refreshHeader();
    void refreshVideo();
    void refreshFind();
    void refreshList();
    void showPendingError();
    QShortcut *shortcut(const QKeySequence &keys, std::function<void()> action);

    std::unique_ptr<EditorPlayer> m_player;
    std::unique_ptr<SubtitleEditorState> m_state;
    std::unique_ptr<EditorDialogs> m_desktopDialogs;
    EditorDialogs *m_dialogs;
    bool m_appeared = false;

    QLabel *m_stats;
    QWidget *m_busyGroup;
    QLabel *m_busyText;
    EditorToolbar *m_toolbar;
    QWidget *m_videoPane;
    QWidget *m_workArea;
    SubtitleVideoView *m_video;
    // The transcript window's transport bar, when the player has one behind it.
    PlayerBar *m_playerBar = nullptr;
    CueCommandBar *m_commands;
    QWidget *m_findRule;
    FindBar *m_find;
    QStackedWidget *m_listStack;
    CueListView *m_list;
    QWidget *m_empty;
    SubtitleTimeline *m_timeline;
    QList<QShortcut *> m_whileNotEditing;
};

} // namespace qelo::ui::subtitles
