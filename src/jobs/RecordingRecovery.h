#pragma once

#include "jobs/RecordingMixdown.h"
#include "store/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace qelo::jobs {

// The files a memo or meeting left in the recordings folder without a transcript that owns them: the program
// ended (crashed, was killed, lost power) before the recording was stored.
struct InterruptedRecording
{
    store::TranscriptKind kind = store::TranscriptKind::memo;
    // When the recording started, read from the files' names.
    QDateTime start;
    std::optional<QString> micPath;
    std::optional<QString> systemPath;
    // The mixed file, when the mixdown had begun.
    std::optional<QString> mixedPath;

    friend bool operator==(const InterruptedRecording &, const InterruptedRecording &) = default;
};

// The recordings of the folder whose files no transcript names (`ownedFileNames` holds every stored audio
// file name), oldest first. Only the recorder's own file names count; anything else in the folder is left alone.
QList<InterruptedRecording> findInterruptedRecordings(const QString &folder, const QSet<QString> &ownedFileNames);

// Turns what an interrupted recording left into the one file that is kept, as stopping it would have: headers
// cut off by the crash are mended, an unfinished mix is made again, a finished one keeps it and drops the
// sources. Answers none when nothing was recorded (the empty files are deleted). Blocks; call it from a worker.
std::expected<std::optional<QString>, QString> completeInterruptedRecording(const InterruptedRecording &recording);

// The title of a recovered recording: what the pages call its kind, then its start date ("錄音 2025/1/2 3:04").
QString recoveredRecordingTitle(store::TranscriptKind kind, const QDateTime &start);

} // namespace qelo::jobs
