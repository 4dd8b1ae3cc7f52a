#pragma once

#include "ui/main/LibraryJobs.h"
#include "ui/main/LibraryPage.h"

#include <QList>
#include <QUrl>

class QMimeData;

namespace qelo::design {
class DropZone;
class QelCheckbox;
} // namespace qelo::design

namespace qelo::ui {

class TranscriptList;

// The "轉錄檔案" section: media files dropped on the drop zone or chosen in the file dialog become file jobs
// of the transcription queue; the page lists the unfinished file jobs and the file transcripts, opens the new
// transcript when a file job finishes, and shows the selected one.
class FilesView : public LibraryPage
{
    Q_OBJECT

public:
    explicit FilesView(const LibraryServices &services, QWidget *parent = nullptr);

    // Queues one file job per URL with the options as they are now, then starts the queue's worker.
    void addFiles(const QList<QUrl> &urls);
    // The file dialog (the drop zone's click).
    void chooseFiles();
    // A drop: the local media files among the URLs, in order. Answers whether any was queued.
    bool handleDrop(const QMimeData &data);

    TranscriptList *list() const { return m_list; }
    design::DropZone *dropZone() const { return m_zone; }
    design::QelCheckbox *identifySpeakersBox() const { return m_identifySpeakers; }
    design::QelCheckbox *translateBox() const { return m_translate; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A file job that finished opens its transcript; the finished jobs of the queue are cleared.
    void stagesChanged(const QList<LibraryJob> &all) override;

private:
    void readinessChanged();

    design::DropZone *m_zone;
    QWidget *m_notice;
    QWidget *m_dropTarget;
    design::QelCheckbox *m_identifySpeakers;
    design::QelCheckbox *m_translate;
    TranscriptList *m_list;
};

} // namespace qelo::ui
