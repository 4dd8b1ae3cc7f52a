#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace qelo::design {
class IconButton;
class QelButton;
class QelSelect;
} // namespace qelo::design

namespace qelo::ui::subtitles {

class SubtitleEditorState;

// The row of cue commands above the list: add, split, merge, delete, set start, set end, undo, redo. The
// keys are the screen's; the buttons show them in their tooltips and follow the same enablement.
class CueCommandBar : public QWidget
{
    Q_OBJECT

public:
    explicit CueCommandBar(SubtitleEditorState *state, QWidget *parent = nullptr);

    design::IconButton *addButton() const { return m_add; }
    design::IconButton *splitButton() const { return m_split; }
    design::IconButton *mergeButton() const { return m_merge; }
    design::IconButton *deleteButton() const { return m_delete; }
    design::QelButton *startButton() const { return m_start; }
    design::QelButton *endButton() const { return m_end; }
    design::IconButton *undoButton() const { return m_undo; }
    design::IconButton *redoButton() const { return m_redo; }

signals:
    // The screen runs the split: it knows where the caret of a focused field is.
    void splitRequested();

private:
    void refresh();

    SubtitleEditorState *m_state;
    design::IconButton *m_add;
    design::IconButton *m_split;
    design::IconButton *m_merge;
    design::IconButton *m_delete;
    design::QelButton *m_start;
    design::QelButton *m_end;
    design::IconButton *m_undo;
    design::IconButton *m_redo;
};

// Find and replace over the cues: the query narrows the list, the count shows the matches, and "全部取代"
// replaces every match in one undoable step.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(SubtitleEditorState *state, QWidget *parent = nullptr);

    QLineEdit *findField() const { return m_find; }
    QLineEdit *replaceField() const { return m_replace; }
    QString countText() const;
    design::QelButton *replaceAllButton() const { return m_replaceAll; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    SubtitleEditorState *m_state;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QLabel *m_count;
    design::QelSelect *m_track;
    design::QelButton *m_replaceAll;
};

} // namespace qelo::ui::subtitles
