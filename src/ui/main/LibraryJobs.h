#pragma once

#include "store/Record.h"
#include "store/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace qelo::ui {

// What the library pages read of one transcription-queue job.
struct JobStage
{
    enum class Kind { waiting, decoding, transcribing, speakers, processing, done, failed };

    Kind kind = Kind::waiting;
    double fraction = 0;         // decoding, transcribing, speakers
    QString message;             // processing, failed
    store::RecordId transcript;  // done: the finished transcript

    static JobStage waiting() { return {}; }
    static JobStage decoding(double f) { return {Kind::decoding, f, {}, {}}; }
    static JobStage transcribing(double f) { return {Kind::transcribing, f, {}, {}}; }
    static JobStage speakers(double f) { return {Kind::speakers, f, {}, {}}; }
    static JobStage processing(QString m) { return {Kind::processing, 0, std::move(m), {}}; }
    static JobStage done(store::RecordId id) { return {Kind::done, 0, {}, id}; }
    static JobStage failed(QString m) { return {Kind::failed, 0, std::move(m), {}}; }

    // Waiting or one of the running stages.
    bool isUnfinished() const { return kind != Kind::done && kind != Kind::failed; }
    bool isRunning() const { return isUnfinished() && kind != Kind::waiting; }

    friend bool operator==(const JobStage &, const JobStage &) = default;
};

struct LibraryJob
{
    QUuid id;
    QString name;
    store::TranscriptKind kind = store::TranscriptKind::file;
    JobStage stage;
    QString preview;
    // The transcript the job writes its text into when it was made before the job (a recording's).
    std::optional<store::RecordId> target = std::nullopt;

    friend bool operator==(const LibraryJob &, const LibraryJob &) = default;
};

// The job's overall fraction: none while waiting or after a failure.
std::optional<double> jobProgress(const JobStage &stage);
// The status line under the job's name.
QString stageText(const JobStage &stage);
// "57%": the fraction in whole per cent, truncated; empty without a fraction.
QString jobPercentageText(const JobStage &stage);

// Unfinished jobs of a kind; the sidebar shows their number.
int unfinishedJobCount(const QList<LibraryJob> &jobs, store::TranscriptKind kind);

// The jobs the Files page lists: file jobs not done, failed ones included.
QList<LibraryJob> filesPageJobs(const QList<LibraryJob> &jobs);
// The jobs the Recordings (memo) or Meetings (meeting) page lists: running jobs of the kind, waiting memo
// jobs, and failed jobs of the kind so that the page says why no text came.
QList<LibraryJob> visibleJobs(const QList<LibraryJob> &jobs, store::TranscriptKind kind);
// The line of the Recordings or Meetings page's empty detail: what to do, or while recording, where the text
// will show.
QString recordingsEmptyLine(store::TranscriptKind kind, bool recording);
// The transcript of the last job in queue order that is of the kind and done; the page selects it and then
// clears the done jobs of the queue.
std::optional<store::RecordId> finishedTranscript(const QList<LibraryJob> &jobs, store::TranscriptKind kind);

// What the library pages read of a recorder's phase.
struct RecorderPhase
{
    enum class Kind { idle, recording, finishing, failed };

    Kind kind = Kind::idle;
    QDateTime since; // recording
    QString message; // failed

    static RecorderPhase idle() { return {}; }
    static RecorderPhase recording(QDateTime start) { return {Kind::recording, std::move(start), {}}; }
    static RecorderPhase finishing() { return {Kind::finishing, {}, {}}; }
    static RecorderPhase failed(QString m) { return {Kind::failed, {}, std::move(m)}; }

    friend bool operator==(const RecorderPhase &, const RecorderPhase &) = default;
};

} // namespace qelo::ui

#include "jobs/MeetingRecorder.h"
#include "jobs/TranscriptionJob.h"

namespace qelo::ui {

// The queue's jobs and a recorder's phase as the library pages read them.
LibraryJob libraryJob(const jobs::TranscriptionJob &job);
QList<LibraryJob> libraryJobs(const QList<jobs::TranscriptionJob> &jobs);
RecorderPhase recorderPhase(const jobs::MeetingRecorder::Phase &phase);

} // namespace qelo::ui
