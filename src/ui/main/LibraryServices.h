#pragma once

#include "speech/LoadState.h"
#include "store/Record.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace qelo::app {
class AppSettings;
}
namespace qelo::jobs {
class MeetingRecorder;
class TranscriptionQueue;
} // namespace qelo::jobs
namespace qelo::services {
class AppServices;
class Permissions;
} // namespace qelo::services
namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

namespace qelo::ui {

class MainNavigation;

// The load state of the speech engine that serves the selected model, kept current from the service container
// (tests set it by hand). Ready means recording and adding files can start.
class SpeechStatus : public QObject
{
    Q_OBJECT

public:
    explicit SpeechStatus(QObject *parent = nullptr);
    // Follows the container's engine for as long as both exist.
    static SpeechStatus *following(services::AppServices &services, QObject *parent);

    speech::LoadState state() const { return m_state; }
    bool isReady() const { return m_state.kind == speech::LoadState::Kind::ready; }
    void setState(const speech::LoadState &state);

signals:
    void changed();

private:
    speech::LoadState m_state;
};

// The file chooser of the Files page: the desktop's open dialog in the program, a scripted answer in tests.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // Audio and video files the user picked; empty when the dialog was cancelled.
    virtual QList<QUrl> chooseMediaFiles(QWidget *parent) = 0;
};
std::unique_ptr<FileChooser> makeDialogFileChooser();

// The delete confirmation of a list row: true when the user confirms deleting the transcript.
using ConfirmDelete = std::function<bool(QWidget *parent, const QString &title)>;
bool askToDelete(QWidget *parent, const QString &title);

// What the main window's pages use of the program's services. The store, settings, queue and recorders belong
// to the service container and outlive the window.
struct LibraryServices
{
    store::StoreContext *store = nullptr;
    app::AppSettings *settings = nullptr;
    jobs::TranscriptionQueue *jobs = nullptr;
    jobs::MeetingRecorder *memo = nullptr;
    jobs::MeetingRecorder *meeting = nullptr;
    QPointer<SpeechStatus> speech;
    // The accessibility state behind the settings row's badge; none counts as not granted.
    QPointer<services::Permissions> permissions;
    std::shared_ptr<FileChooser> fileChooser;
    ConfirmDelete confirmDelete = askToDelete;
    // Whether the computer's sound can be recorded here (a sound server with an output monitor); asked once
    // per Meetings page, away from the window.
    std::function<bool()> systemAudioAvailable;

    // The pages that come from libraries built after this one; the program supplies all three.
    std::function<QWidget *(MainNavigation &navigation)> settingsPage;
    std::function<QWidget *()> subtitlesPage;
    // The detail view of one transcript.
    std::function<QWidget *(store::Transcript &transcript)> detailView;
};

// The services of the program's container, with the desktop's file dialog and the sound server's monitor test.
LibraryServices libraryServices(services::AppServices &services, QObject *owner);

// Whether the default output has a monitor source that can be recorded.
bool monitorSourceExists();

} // namespace qelo::ui
