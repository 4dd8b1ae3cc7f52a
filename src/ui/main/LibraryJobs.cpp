/*
 * Turns the transcription queue's jobs and the recorder's phase into the values the pages display,
 * and derives progress, captions and filtered lists from them. libraryJobs converts the queue's
 * jobs one by one through libraryJob; the job functions then read the converted values without
 * changing them.
 */
#include "ui/main/LibraryJobs.h"

#include "jobs/TranscriptionJob.h"

#include <QCoreApplication>

#include <cmath>
#include <ranges>

namespace qelo::ui {

using store::TranscriptKind;

// The stages share one bar, and each band ends where the next begins, so progress does not jump
// back between stages. Transcribing at 0.5 gives 0.1 + 0.35 = 0.45; speakers at 1 gives 0.95, the
// fixed value of processing.
std::optional<double> jobProgress(const JobStage &stage)
{
    switch (stage.kind) {
    case JobStage::Kind::decoding: return 0.1 * stage.fraction;
    case JobStage::Kind::transcribing: return 0.1 + 0.7 * stage.fraction;
    case JobStage::Kind::speakers: return 0.8 + 0.15 * stage.fraction;
    case JobStage::Kind::processing: return 0.95;
    case JobStage::Kind::done: return 1.0;
    // No value is not the same as zero: jobPercentageText answers it with an empty text instead of
    // 0%.
    case JobStage::Kind::failed:
    case JobStage::Kind::waiting: return std::nullopt;
    }
    return std::nullopt;
}

QString stageText(const JobStage &stage)
{
    switch (stage.kind) {
    case JobStage::Kind::decoding: return QCoreApplication::translate("JobRow", "讀取音訊");
    case JobStage::Kind::transcribing: return QCoreApplication::translate("JobRow", "轉錄中");
    case JobStage::Kind::speakers: return QCoreApplication::translate("JobRow", "分辨說話者");
    // These two stages carry their own wording, which is returned as it is.
    case JobStage::Kind::processing:
    case JobStage::Kind::failed: return stage.message;
    case JobStage::Kind::done: return QCoreApplication::translate("JobRow", "完成");
    case JobStage::Kind::waiting: return QCoreApplication::translate("JobRow", "等候中");
    }
    return {};
}

QString jobPercentageText(const JobStage &stage)
{
    const std::optional<double> progress = jobProgress(stage);
    if (!progress)
        return {};
    // A fraction that is not a number reads as nothing done. A small epsilon keeps 0.95 × 100 (94.999…) at 95
    // without lifting 0.999 to 100.
    const double fraction = std::isnan(*progress) ? 0.0 : std::clamp(*progress, 0.0, 1.0);
    // The fraction is a number from 0 to 1 by now, so the conversion to int stays in range.
    // Rounding down makes 0.456 read as 45%.
    const int percent = int(std::floor(fraction * 100 + 1e-9));
    return QString::number(percent) + u'%';
}

int unfinishedJobCount(const QList<LibraryJob> &jobs, TranscriptKind kind)
{
    return int(std::ranges::count_if(jobs, [&](const LibraryJob &job) {
        return job.kind == kind && job.stage.isUnfinished();
    }));
}

// Waiting and failed file jobs stay in the list and only done ones drop out; the queue's order is
// kept.
QList<LibraryJob> filesPageJobs(const QList<LibraryJob> &jobs)
{
    QList<LibraryJob> shown;
    for (const LibraryJob &job : jobs) {
        if (job.kind == TranscriptKind::file && job.stage.kind != JobStage::Kind::done)
            shown.append(job);
    }
    return shown;
}

QList<LibraryJob> visibleJobs(const QList<LibraryJob> &jobs, TranscriptKind kind)
{
    QList<LibraryJob> shown;
    for (const LibraryJob &job : jobs) {
        if (job.kind != kind)
            continue;
        // Failed jobs are listed for every kind, but waiting alone is enough only for a memo.
        const bool listed = job.stage.isRunning() || job.stage.kind == JobStage::Kind::failed
                            || (kind == TranscriptKind::memo && job.stage.kind == JobStage::Kind::waiting);
        if (listed)
            shown.append(job);
    }
    return shown;
}

QString recordingsEmptyLine(TranscriptKind kind, bool recording)
{
    // Every kind other than meeting gets the general wording.
    const bool meeting = kind == TranscriptKind::meeting;
    if (recording)
        return meeting ? QCoreApplication::translate("qelo::ui::RecordingsView", "會議錄音中…停止後，文字會在這裡出現")
                       : QCoreApplication::translate("qelo::ui::RecordingsView", "錄音中…停止後，文字會在這裡出現");
    return meeting ? QCoreApplication::translate("qelo::ui::RecordingsView", "錄製或選擇一個會議")
                   : QCoreApplication::translate("qelo::ui::RecordingsView", "按下錄音，開始說話");
}

std::optional<store::RecordId> finishedTranscript(const QList<LibraryJob> &jobs, TranscriptKind kind)
{
    // Searched from the end, so with several done jobs of this kind the one latest in the list
    // wins.
    for (const LibraryJob &job : std::views::reverse(jobs)) {
        if (job.kind == kind && job.stage.kind == JobStage::Kind::done)
            return job.stage.transcript;
    }
    return std::nullopt;
}

LibraryJob libraryJob(const jobs::TranscriptionJob &job)
{
    using From = jobs::TranscriptionJob::Stage::Kind;
    const jobs::TranscriptionJob::Stage &stage = job.stage;
    JobStage shown;
    // Each stage takes along only the data it uses: a fraction, a message or the transcript. With
    // no default case, compilers can warn when a new stage is left unmapped.
    switch (stage.kind) {
    case From::waiting: shown = JobStage::waiting(); break;
    case From::decoding: shown = JobStage::decoding(stage.fraction); break;
    case From::transcribing: shown = JobStage::transcribing(stage.fraction); break;
    case From::speakers: shown = JobStage::speakers(stage.fraction); break;
    case From::processing: shown = JobStage::processing(stage.message); break;
    case From::done: shown = JobStage::done(stage.transcript); break;
    case From::failed: shown = JobStage::failed(stage.message); break;
    }
    // Filled by position, so this order must match what LibraryJob expects.
    return {job.id, job.name, job.kind, shown, job.preview, job.transcriptID};
}

QList<LibraryJob> libraryJobs(const QList<jobs::TranscriptionJob> &jobs)
{
    QList<LibraryJob> shown;
    // One entry per job in the same order, so the final size is known beforehand.
    shown.reserve(jobs.size());
    for (const jobs::TranscriptionJob &job : jobs)
        shown.append(libraryJob(job));
    return shown;
}

RecorderPhase recorderPhase(const jobs::MeetingRecorder::Phase &phase)
{
    using From = jobs::MeetingRecorder::Phase::Kind;
    switch (phase.kind) {
    case From::recording: return RecorderPhase::recording(phase.since);
    case From::failed: return RecorderPhase::failed(phase.message);
    case From::finishing: return RecorderPhase::finishing();
    case From::idle: return RecorderPhase::idle();
    }
    // Reached when no case matched, and treated as idle.
    return RecorderPhase::idle();
}

} // namespace qelo::ui
