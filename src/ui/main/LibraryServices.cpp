/*
 * Gathers what the pages need from the service container into one LibraryServices value. Most
 * members are plain pointers to objects the container keeps, while the speech status is created
 * here under the given owner and the file chooser is shared between copies. SpeechStatus mirrors
 * the engine's load state and signals real changes; the remaining functions wrap the desktop's
 * dialogs and a sound capture test.
 */
#include "ui/main/LibraryServices.h"

#include "design/AlertDialog.h"
#include "platform/FileDialogs.h"
#include "platform/SystemSoundMonitor.h"
#include "services/AppServices.h"
#include "services/Permissions.h"
#include "ui/main/LibraryActions.h"

#include <QCoreApplication>

namespace qelo::ui {

SpeechStatus::SpeechStatus(QObject *parent)
    : QObject(parent)
{
}

// Copies the current state first, then reads it afresh on each signal. With `status` as the
// connection's context, the lambda and its reference to `services` are dropped when either object
// is destroyed.
SpeechStatus *SpeechStatus::following(services::AppServices &services, QObject *parent)
{
    auto *status = new SpeechStatus(parent);
    status->setState(services.speechState());
    connect(&services, &services::AppServices::speechStateChanged, status,
            [status, &services] { status->setState(services.speechState()); });
    return status;
}

void SpeechStatus::setState(const speech::LoadState &state)
{
    // An equal state emits nothing, and the new one is stored before the signal so that slots
    // calling state() or isReady() see it.
    if (state == m_state)
        return;
    m_state = state;
    emit changed();
}

namespace {

class DialogFileChooser final : public FileChooser
{
public:
    QList<QUrl> chooseMediaFiles(QWidget *parent) override
    {
        const QString filter = openFilter(QCoreApplication::translate("FilesView", "影片或錄音"), mediaExtensions());
        QList<QUrl> urls;
        for (const QString &file : platform::chooseFiles(parent, {.mode = platform::FileDialogRequest::Mode::openMany,
                                                                  .caption = QCoreApplication::translate("FilesView", "選擇檔案"),
                                                                  .filter = filter,
                                                                  .folder = std::nullopt,
                                                                  .proposedName = {}}))
            urls << QUrl::fromLocalFile(file);
        return urls;
    }
};

} // namespace

std::unique_ptr<FileChooser> makeDialogFileChooser()
{
    return std::make_unique<DialogFileChooser>();
}

bool askToDelete(QWidget *parent, const QString &title)
{
    return design::confirmDestructive(parent, title, {}, QCoreApplication::translate("TranscriptListRow", "刪除"));
}

// Tests by really starting a capture whose samples are discarded, then stops it whatever the
// outcome; the result of start() is the answer.
bool monitorSourceExists()
{
    std::unique_ptr<platform::SystemSoundMonitor> monitor = platform::createPulseSoundMonitor();
    const auto started = monitor->start([](const float *, int) {});
    monitor->stop();
    return started.has_value();
}

// settingsPage, subtitlesPage and detailView stay empty and must be filled in before a page needs
// them. confirmDelete keeps its default, askToDelete().
LibraryServices libraryServices(services::AppServices &services, QObject *owner)
{
    LibraryServices library;
    library.store = &services.modelContainer();
    library.settings = &services.settings();
    library.jobs = &services.jobs();
    library.memo = &services.memo();
    library.meeting = &services.meeting();
    library.speech = SpeechStatus::following(services, owner);
    library.permissions = &services::Permissions::shared();
    library.fileChooser = makeDialogFileChooser();
    library.systemAudioAvailable = monitorSourceExists;
    return library;
}

} // namespace qelo::ui
