#pragma once

#include "jobs/JobServices.h"
#include "jobs/TranscriptionJob.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace qelo::jobs {

class TranscriptionJobsModel;

// The one queue that turns media files, recordings, re-transcriptions and subtitle projects into stored
// transcripts. Jobs run one at a time, oldest first; each stays listed with its stage until it is cancelled or
// cleared. The queue and its list live on the main thread; decoding, recognition, speaker identification and
// text processing run on workers, and every report from them finds its job again by id, so a job removed in
// the meantime is never written. Cancelling reaches the decoder, the engines and the diarizer through the
// running job's own stop token.
class TranscriptionQueue : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool workerRunning READ workerRunning NOTIFY workerRunningChanged)

public:
    using Job = TranscriptionJob;
    using Stage = TranscriptionJob::Stage;

    explicit TranscriptionQueue(JobServices services, QObject *parent = nullptr);
    ~TranscriptionQueue() override;

    const QList<Job> &jobs() const { return m_jobs; }
    // The list as a model the pages show; owned by the queue.
    TranscriptionJobsModel *model() const { return m_model; }
    bool workerRunning() const { return m_workerRunning; }

    // A job for the media of a stored transcript (a recording, a re-transcription, a subtitle project's media).
    void enqueue(const QUrl &url, store::TranscriptKind kind, std::optional<store::RecordId> transcriptID,
                 bool identifySpeakers, bool translate, std::optional<app::SpokenLanguage> language = {});
    // One subtitle job per media file, in the order given, with the cues of its paired subtitle file if any.
    void enqueueImported(const QList<QUrl> &urls, app::SpokenLanguage language,
                         std::optional<app::TranslationTarget> translateTo,
                         const QHash<QUrl, QList<store::TranscriptSegment>> &cuesByURL);
    // Adds a job built by the caller (the Files page does) and starts the worker.
    void append(const Job &job);
    // Starts the worker unless one runs.
    void startWorker();
    // Removes the job; a running job's work is stopped and nothing of it is saved.
    void cancelJob(const QUuid &id);
    // Removes every done and failed job.
    void clearFinished();
    // Removes every done job; a failed one stays listed, with its message, until the user dismisses it.
    void clearDone();
    // Puts back the jobs an earlier run kept, in their order and ahead of any added since, as waiting (a job that
    // was running starts again), and starts the worker. The queue file is read on a worker, so this returns at
    // once; keptJobsRestored() tells when the jobs are back. A queue file that cannot be read is set aside and
    // the user told where it is.
    void restoreKeptJobs();
    // For the end of the program: the running job's work stops, and every unfinished job stays kept as it is,
    // to run at the next start; returns once the jobs file and the cue files asked for are written.
    void stopForQuit();

    // The media copy in the recordings folder: `id` as an upper-case UUID (a job's own, so that the job run again
    // finds the copy it made before, whole, rather than making a second), a full stop and the source's extension
    // (the UUID alone for a source without one), hard-linked when the file system allows, copied otherwise.
    // Answers the file name or why it failed.
    static std::expected<QString, QString> storeMediaFile(const QString &source, const QString &recordingsDirectory,
                                                          const QUuid &id = QUuid::createUuid());
    // Removes the copies a program ended during a copy left in the recordings folder (only files that bear the
    // name storeMediaFile gives a copy under way).
    static void removeUnfinishedCopies(const QString &recordingsDirectory);

signals:
    void workerRunningChanged(bool running);
    // Each insertion and removal is announced before and after the change, as list models need.
    void jobAboutToBeInserted(int row);
    void jobInserted(int row);
    void jobAboutToBeRemoved(int row);
    void jobRemoved(int row);
    void jobChanged(int row);
    // Every change of the list, for observers that only need to know that something changed.
    void jobsChanged();
    // The jobs an earlier run kept are back in the list (also when there were none).
    void keptJobsRestored();

private:
    struct Run;

    qsizetype indexOf(const QUuid &id) const;
    // Inserts at `row` (at the end when negative). A job with imported cues gets a file that keeps them, written
    // on the keeper thread.
    void insertJob(Job job, qsizetype row = -1);
    void removeJob(qsizetype index);
    void setStage(const QUuid &id, const Stage &stage, const std::optional<QString> &preview = {});
    void setWorkerRunning(bool running);
    // Writes the unfinished jobs to the jobs file (on the keeper thread) when they are not the ones written
    // last, then deletes the cue files of the jobs it no longer holds.
    void keepUnfinishedJobs();
    void finishRestore(const QList<Job> &kept);
    // Where the imported cues of kept jobs are kept: a folder beside the jobs file.
    QString cuesFolder() const;
    // The running job's imported cues, read from their file on the keeper thread when they are not in memory.
    void withImportedCues(std::function<void(Segments)> next);
    void workerStep();
    void runJob(qsizetype index);
    void runImported();
    void runRecognition();
    void afterDecoding(QList<float> samples);
    void afterTranscriber(speech::SpeechTranscriber *transcriber);
    void afterRecognition(const speech::TranscriptionOutput &output);
    void processText();
    void afterProcessing(Segments segments);
    void translateThen(Segments segments, std::optional<QString> source, app::TranslationTarget target,
                       std::function<void(Segments)> next);
    void storeMediaThen(std::function<void()> next);
    void save();
    void afterSave(std::expected<store::RecordId, QString> saved);
    void finish(std::expected<store::RecordId, QString> result);
    void failCancelled();
    bool stopRequested() const;

    // Waits for `future` on the main thread; `next` runs with its result, or with none when it was cancelled.
    // Nothing runs when the job's run has ended meanwhile.
    template <typename T>
    void await(QFuture<T> future, std::function<void(std::optional<T>)> next);
    // Starts the run's next step and answers the reporter its workers use: it carries a report to the main
    // thread, where it is applied only while that step of that run is current, so a late report never moves
    // a job back to an earlier stage or writes a job whose run has ended.
    std::function<void(const Stage &, const std::optional<QString> &)> beginStep();

    // Saves the run's result (its segments and the texts joined from them) into the transcript it targets, or
    // into a new one written in the background, and then tells `saved` (on the main thread).
    using Saved = std::function<void(std::expected<store::RecordId, QString>)>;
    void saveTranscript(const Job &job, const Segments &segments, const store::SegmentTexts &texts,
                        const std::optional<QString> &language, double duration, Saved saved);

    JobServices m_services;
    QList<Job> m_jobs;
    TranscriptionJobsModel *m_model = nullptr;
    bool m_workerRunning = false;
    std::unique_ptr<Run> m_run;
    quint64 m_runSerial = 0;
    // The ids of the jobs last written to the jobs file, in order; none before the first write.
    std::optional<QList<QUuid>> m_keptIds;
    // The cue files that write refers to.
    QSet<QString> m_keptCueFiles;
    // While the kept jobs are read back, nothing is written over them.
    bool m_restoring = false;
    // The program is ending: no job starts, and the jobs file stays as it is.
    bool m_quitting = false;
    // One thread for the jobs file and the cue files, so that writes and reads happen in the order asked.
    // Declared last: destroyed first, it finishes the writes it was given while the queue still exists.
    QThreadPool m_keeper;
};

} // namespace qelo::jobs
