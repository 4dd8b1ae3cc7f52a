#pragma once

#include "store/Record.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace qelo::store {
class StoreContext;
class Transcript;
}

namespace qelo::ui {

// Deletes a transcript from a list row: clears the page's selection when it names the transcript, removes
// the audio file and, for a subtitle project, the waveform cache beside it (failures ignored: the record
// goes anyway), then deletes the record and saves (a failed save is not shown).
void deleteTranscript(store::StoreContext &context, store::Transcript *transcript,
                      std::optional<store::RecordId> &selection);

// The transcript a page shows for its selection: the selected record when it is one of the page's kind (any
// kind for History); none otherwise, and none once it has been deleted.
store::Transcript *selectedTranscript(store::StoreContext &context, const std::optional<store::RecordId> &selection,
                                      const std::optional<QString> &pageKindRaw);

// The extensions of the media files the program takes, from a drop and from its open dialogs alike: every
// suffix the desktop's type database knows for an audio or video type, and the common ones it may not know;
// lower case, sorted, each once.
const QStringList &mediaExtensions();
// An open dialog's filter for files with these extensions, in either case: "label (*.mkv *.MKV …)". The dialog
// shows the label alone.
QString openFilter(const QString &label, const QStringList &extensions);
// The dropped URLs the Files page queues, in drop order: local files whose extension, in lower case, is a
// media extension. Folders, subtitle and text files and anything remote are left out.
QList<QUrl> droppedMediaFiles(const QList<QUrl> &urls);

// A file job as the Files page makes it: a new id, named after the file, the options read once when the files
// are added; the worker uses the settings' language and saves a new transcript.
struct NewFileJob
{
    QUuid id;
    QUrl url;
    QString name;
    bool identifySpeakers = false;
    bool translate = false;

    friend bool operator==(const NewFileJob &, const NewFileJob &) = default;
};
QList<NewFileJob> fileJobs(const QList<QUrl> &urls, bool identifySpeakers, bool translate);

} // namespace qelo::ui
