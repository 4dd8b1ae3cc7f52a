#pragma once

#include <QWidget>

class QLineEdit;
class QMenu;

namespace qelo::design {
class IconButton;
class QelButton;
class QelSelect;
class Segmented;
} // namespace qelo::design

namespace qelo::ui::subtitles {

class EditorDialogs;
class SubtitleEditorState;

// The editor's second head row: the project title, the track picker, translation, find, the more menu (import,
// time shift, removing translations, re-transcription) and the export menu.
class EditorToolbar : public QWidget
{
    Q_OBJECT

public:
    EditorToolbar(SubtitleEditorState *state, EditorDialogs *dialogs, QWidget *parent = nullptr);

    void setDialogs(EditorDialogs *dialogs) { m_dialogs = dialogs; }
    QLineEdit *titleField() const { return m_title; }
    design::Segmented *trackPicker() const { return m_track; }
    design::IconButton *translateButton() const { return m_translate; }
    design::QelButton *exportButton() const { return m_export; }
    QMenu *moreMenu() const { return m_more; }
    QMenu *exportMenu() const { return m_exportMenu; }

    // The commands behind the menus, with the dialogs they need.
    void importSubtitleFile();
    void exportSubtitles(int format);
    void showShiftPopover();
    void showTranslatePopover();

private:
    void refresh();
    void rebuildMoreMenu();
    QWidget *popover(QWidget *anchor, int width);

    SubtitleEditorState *m_state;
    EditorDialogs *m_dialogs;
    QLineEdit *m_title;
    design::Segmented *m_track;
    QWidget *m_trackGap;
    design::IconButton *m_translate;
    design::IconButton *m_find;
    design::QelButton *m_moreButton;
    design::QelButton *m_export;
    QMenu *m_more;
    QMenu *m_exportMenu;
};

} // namespace qelo::ui::subtitles
