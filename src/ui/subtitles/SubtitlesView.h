#pragma once

#include "store/Record.h"
#include "ui/subtitles/ProjectCard.h"
#include "ui/subtitles/SubtitlesViewState.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qelo::design {
class DropZone;
class ProgressBar;
class QelSelect;
class RoleLabel;
} // namespace qelo::design
namespace qelo::jobs {
class TranscriptionQueue;
}
namespace qelo::platform {
class FileManager;
}
namespace qelo::services {
class AppServices;
}

namespace qelo::ui::subtitles {

// Builds the editor screen of a project inside `parent`; the screen calls `onClose` when the user leaves it.
// The program installs the subtitle editor here; without one, a project cannot be opened.
using EditorFactory =
    std::function<QWidget *(store::Transcript &project, std::function<void()> onClose, QWidget *parent)>;

// The Subtitles section of the main window: the drop zone with the import options, the subtitle jobs of the
// queue and the projects as cards; while a project is open, its editor screen in their place.
class SubtitlesView : public QWidget
{
    Q_OBJECT

public:
    // Asks for files to import; the default is the desktop's file dialog.
    using FileChooser = std::function<QList<QUrl>(QWidget *parent)>;

    SubtitlesView(SubtitlesViewState::Services services, platform::FileManager *fileManager,
                  EditorFactory editorFactory, QWidget *parent = nullptr);
    ~SubtitlesView() override;

    SubtitlesViewState &state() const { return *m_state; }
    void setFileChooser(FileChooser chooser) { m_chooseFiles = std::move(chooser); }
    void setDeleteConfirmation(SubtitleProjectCard::Confirm confirm) { m_confirmDelete = std::move(confirm); }

    // The speech engine's state changed: the no-model hint follows it.
    void refreshSpeechHint();

    // What the page shows, for tests.
    QWidget *editor() const { return m_editor; }
    bool showsEditor() const;
    design::DropZone *dropZone() const { return m_dropZone; }
    design::QelSelect *languageSelect() const { return m_languageSelect; }
    design::QelSelect *targetSelect() const { return m_targetSelect; }
    design::RoleLabel *speechHint() const { return m_speechHint; }
    QWidget *readingRow() const { return m_readingRow; }
    design::RoleLabel *notice() const { return m_notice; }
    QList<SubtitleProjectCard *> cards() const;
    QList<QWidget *> jobRows() const;

    // The drop zone's link.
    void chooseFiles();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildList();
    QWidget *padded(QWidget *content);
    void refreshBody();
    void refreshJobs();
    void refreshProjects();
    void refreshOptions();
    void refreshReading();

    SubtitlesViewState *m_state;
    platform::FileManager *m_fileManager;
    EditorFactory m_editorFactory;
    FileChooser m_chooseFiles;
    SubtitleProjectCard::Confirm m_confirmDelete;

    QStackedWidget *m_stack;
    QScrollArea *m_scroll;
    design::DropZone *m_dropZone = nullptr;
    design::QelSelect *m_languageSelect = nullptr;
    design::QelSelect *m_targetSelect = nullptr;
    design::RoleLabel *m_speechHint = nullptr;
    QWidget *m_readingRow = nullptr;
    design::ProgressBar *m_readingProgress = nullptr;
    design::RoleLabel *m_notice = nullptr;
    QWidget *m_jobsSection = nullptr;
    QVBoxLayout *m_jobsLayout = nullptr;
    QWidget *m_gridSection = nullptr;
    class ProjectGrid *m_grid = nullptr;
    QWidget *m_editorHost;
    QPointer<QWidget> m_editor;
    std::optional<store::RecordId> m_editorProject;
};

// The page over the program's services, following the speech engine's state; the main window's factory for
// its Subtitles section.
SubtitlesView *makeSubtitlesView(services::AppServices &services, jobs::TranscriptionQueue &queue,
                                 platform::FileManager *fileManager, EditorFactory editorFactory,
                                 QWidget *parent = nullptr);

} // namespace qelo::ui::subtitles
