/*
 * Finds who speaks when in a recording, using one network for speaker activity in windows and
 * another for a voice embedding of each window speaker. diarize() lets several workers draw tasks
 * from a WorkQueue; segmenting a batch of windows puts new embedding jobs into it. When all
 * workers have ended, one thread clusters the embeddings, which ties the speakers of separate
 * windows together, and turns the clusters into labelled segments. The workers write to slots of
 * shared vectors without a lock, which holds because each slot has one writer and is read only
 * after the queue or the join has ordered the access.
 */
#include "speech/DiarizationEngine.h"

#include "common/ProcessorBudget.h"
#include "speech/Fbank.h"
#include "speech/OnnxSession.h"
#include "speech/SpeakerClustering.h"

#include <onnxruntime_cxx_api.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qelo::speech {

using namespace SpeakerActivity;

namespace {

constexpr int windowsPerBatch = 8;
// A window speaker heard alone in fewer frames gets no embedding, and therefore no cluster.
constexpr int fewestSoloFrames = 10;
// The share of the progress fraction that segmentation and embeddings take; clustering and the layout follow.
constexpr double workShare = 0.95;

DiarizationError cancelled()
{
    return {DiarizationError::Kind::cancelled, DiarizationEngine::tr("已取消")};
}

DiarizationError runFailure(const QString &reason)
{
    return {DiarizationError::Kind::failed, DiarizationEngine::tr("說話者辨識失敗：%1").arg(reason)};
}

// A negative dimension on either side fits any size, so {-1, 1, 100} accepts {8, 1, 100}. The
// number of dimensions must still agree.
bool hasShape(const std::vector<qint64> &shape, std::initializer_list<qint64> expected)
{
    if (shape.size() != expected.size())
        return false;
    auto wanted = expected.begin();
    for (const qint64 dimension : shape) {
        if (dimension >= 0 && *wanted >= 0 && dimension != *wanted)
            return false;
        ++wanted;
    }
    return true;
}

// A missing file has its own error kind; a file that does not load or has the wrong shapes counts
// as unusable. The text in wrongNetwork is only marked for translation by the caller and is
// translated here.
std::expected<std::unique_ptr<OnnxSession>, DiarizationError>
openModel(const QString &path, int threads, std::initializer_list<qint64> input,
          std::initializer_list<qint64> output, const char *wrongNetwork)
{
    const QString name = QFileInfo(path).fileName();
    if (!QFileInfo(path).isFile()) {
        const QString message = DiarizationEngine::tr("找不到說話者辨識模型「%1」，請重新下載。").arg(name);
        return std::unexpected(DiarizationError{DiarizationError::Kind::modelMissing, message});
    }
    const auto unusable = [&name](const QString &reason) {
        const QString message = DiarizationEngine::tr("無法載入說話者辨識模型「%1」：%2").arg(name, reason);
        return std::unexpected(DiarizationError{DiarizationError::Kind::modelUnusable, message});
    };
    auto session = OnnxSession::open(path, threads);
    if (!session)
        return unusable(session.error());
    if (!hasShape((*session)->inputShape(), input) || !hasShape((*session)->outputShape(), output))
        return unusable(DiarizationEngine::tr(wrongNetwork));
    return std::move(*session);
}

struct EmbeddingJob
{
    int window;
    int speaker;
};

// Reports progress from several threads one call at a time, never going backwards.
class ProgressReporter
{
public:
    explicit ProgressReporter(const DiarizationEngine::Progress &progress)
        : m_progress(progress)
    {
    }
    void report(double fraction)
    {
        if (!m_progress)
            return;
        // Held during the callback as well, which keeps the calls apart and in rising order. A
        // slow callback therefore holds up the other workers' reports.
        const std::lock_guard lock(m_mutex);
        if (fraction <= m_last)
            return;
        m_last = fraction;
        m_progress(fraction);
    }

private:
    const DiarizationEngine::Progress &m_progress;
    std::mutex m_mutex;
    // Below zero, so that a first report of 0 gets through.
    double m_last = -1;
};

// The work of one diarization, shared out between its workers as it appears: segmentation a batch of windows at
// a time, and the embedding of every window speaker heard alone long enough as soon as its window is segmented.
// Embeddings go first, so a worker segments only when no embedding waits, and any idle worker takes the next batch.
// After the first failure, or once a stop is requested, no further work starts.
class WorkQueue
{
public:
    struct Task
    {
        // Finished is the default, so an empty Task tells the worker to end.
        enum class Kind { segment, embed, finished } kind = Kind::finished;
        int batch = 0;
        EmbeddingJob job{};
    };

    WorkQueue(int batches, std::stop_token stop)
        : m_batches(batches)
        , m_stop(stop)
    {
    }

    // Blocks until there is a task or none can come any more. Failure and stop are looked at
    // first, so jobs still waiting are left undone after either.
    Task next()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            if (m_failure || m_stop.stop_requested())
                return {};
            if (!m_embeddings.empty()) {
                Task task{Task::Kind::embed, 0, m_embeddings.back()};
                m_embeddings.pop_back();
                return task;
            }
            if (m_nextBatch < m_batches) {
                // Counted under the same lock that hands out the batch; each such task must be
                // answered by exactly one call of segmented(), or the waiting workers never end.
                ++m_segmenting;
                return {Task::Kind::segment, m_nextBatch++, {}};
            }
            // With all batches handed out, one still being segmented may yet bring embeddings, so
            // a worker ends only when none is in progress. With no batches at all this holds at
            // once.
            if (m_nextBatch == m_batches && m_segmenting == 0)
                return {};
            m_changed.wait(lock);
        }
    }

    void segmented(const std::vector<EmbeddingJob> &found)
    {
        {
            const std::lock_guard lock(m_mutex);
            --m_segmenting;
            m_embeddings.insert(m_embeddings.end(), found.begin(), found.end());
            m_jobsFound += int(found.size());
        }
        // Wakes all of them: several jobs may have arrived, and after the last batch without jobs
        // every waiting worker has to see that it can end.
        m_changed.notify_all();
    }

    void fail(DiarizationError failure)
    {
        {
            const std::lock_guard lock(m_mutex);
            // Several workers can fail at about the same time; the first reason is the one
            // reported.
            if (!m_failure)
                m_failure = std::move(failure);
        }
        m_changed.notify_all();
    }

    // Wakes the waiting workers after a stop request; under the lock, so that no worker is between its look at
    // the stop and its wait.
    void wake()
    {
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    std::optional<DiarizationError> failure() const
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

    int jobsFound() const
    {
        const std::lock_guard lock(m_mutex);
        return m_jobsFound;
    }

private:
    const int m_batches;
    std::stop_token m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<EmbeddingJob> m_embeddings;
    int m_nextBatch = 0;
    int m_segmenting = 0;
    // Counts every job ever found, including those already taken, as the progress estimate needs.
    int m_jobsFound = 0;
    std::optional<DiarizationError> m_failure;
};

} // namespace

DiarizationEngine::~DiarizationEngine() = default;

std::expected<std::shared_ptr<DiarizationEngine>, DiarizationError>
DiarizationEngine::create(const Configuration &configuration)
{
    std::shared_ptr<DiarizationEngine> engine(new DiarizationEngine);
    engine->m_workers = configuration.workers;

    // Each run of a network works on one thread: the parallelism is the workers', running windows and
    // embeddings side by side, which never wait for each other.
    auto segmentation = openModel(configuration.segmentationModel, 1, {-1, 1, windowSamples},
                                  {-1, framesPerWindow, powersetClasses}, QT_TR_NOOP("這不是說話者分段模型"));
    if (!segmentation)
        return std::unexpected(segmentation.error());
    // The first dimension is 1, so embeddings are made one window speaker per run, with any number
    // of feature frames.
    auto embedding = openModel(configuration.embeddingModel, 1, {1, -1, Fbank::binCount}, {1, -1},
                               QT_TR_NOOP("這不是說話者特徵模型"));
    if (!embedding)
        return std::unexpected(embedding.error());
    engine->m_segmentation = std::move(*segmentation);
    engine->m_embedding = std::move(*embedding);
    return engine;
}

std::expected<std::vector<DiarizedSegment>, DiarizationError>
DiarizationEngine::diarize(std::span<const float> samples, const Options &options, const Progress &progress,
                           std::stop_token stop) const
{
    // Shared by all network runs of this call, so one SetTerminate() reaches them all. Declared
    // before the callback that refers to it, so it is destroyed after it.
    Ort::RunOptions runOptions;
    const std::stop_callback terminate(stop, [&runOptions] { runOptions.SetTerminate(); });
    ProgressReporter reporter(progress);
    // A terminated run comes back as an ordinary error; the stop token tells it from a real
    // failure.
    const auto failure = [&stop](const QString &reason) {
        return stop.stop_requested() ? cancelled() : runFailure(reason);
    };

    const int windows = windowCount(samples.size());
    // Rounded up: 20 windows make (20 + 7) / 8 = 3 batches, of 8, 8 and 4 windows.
    const int batches = (windows + windowsPerBatch - 1) / windowsPerBatch;
    // Sized once before the workers start; growing it later would move entries that other threads
    // are using.
    std::vector<WindowActivity> activity(windows);
    // One slot per window speaker; empty when that speaker was not heard alone long enough.
    std::vector<std::vector<float>> embeddings(size_t(windows) * localSpeakers);
    WorkQueue queue(batches, stop);
    // Needed because a worker waiting in next() does not notice the stop token by itself. Declared
    // after the queue, so it is gone before the queue is.
    const std::stop_callback wakeOnStop(stop, [&queue] { queue.wake(); });

    // Progress counts windows segmented and embeddings made, as equal pieces of work; the embeddings still to
    // come are guessed from those found so far.
    std::atomic<int> segmented = 0;
    std::atomic<int> embedded = 0;
    const auto reportProgress = [&] {
        const int done = segmented;
        const int found = queue.jobsFound();
        // With 40 of 100 windows done, 60 jobs found and 30 embedded, 150 jobs are expected. The
        // fraction is then 0.95 * (40 + 30) / (100 + 150), about 0.27. A better estimate can lower
        // it, and ProgressReporter drops such a value.
        const double expectedJobs = done > 0 ? double(found) * windows / done : 0;
        const double total = windows + std::max(expectedJobs, double(found));
        reporter.report(total > 0 ? workShare * (done + embedded) / total : 0);
    };

    const auto segmentBatch = [&](int batch) -> std::optional<DiarizationError> {
        const int first = batch * windowsPerBatch;
        const int count = std::min(windowsPerBatch, windows - first);
        // Filled with zeros, so a last window that reaches past the end of the recording is padded
        // with silence.
        std::vector<float> input(size_t(count) * windowSamples, 0.0f);
        for (int i = 0; i < count; ++i) {
            const qint64 start = windowStart(first + i);
            const qint64 end = std::min<qint64>(start + windowSamples, qint64(samples.size()));
            std::copy(samples.begin() + start, samples.begin() + end, input.begin() + qint64(i) * windowSamples);
        }
        const qint64 shape[] = {count, 1, windowSamples};
        auto output = m_segmentation->run(input, shape, runOptions);
        if (!output)
            return failure(output.error());
        const size_t perWindow = size_t(framesPerWindow) * powersetClasses;
        // Checked before the output is cut into windows, since the subspans below rely on this
        // size.
        if (output->values.size() != perWindow * count)
            return runFailure(tr("說話者分段模型的輸出大小不符"));
        std::vector<EmbeddingJob> found;
        for (int window = first; window < first + count; ++window) {
            // Written without a lock: only this batch covers the window, and its embedding jobs
            // become visible to other workers only through queue.segmented() afterwards.
            activity[window] = decodePowerset(std::span(output->values).subspan(perWindow * (window - first), perWindow));
            for (int speaker = 0; speaker < localSpeakers; ++speaker)
                if (soloFrameCount(activity[window], speaker) >= fewestSoloFrames)
                    found.push_back({window, speaker});
        }
        segmented += count;
        queue.segmented(found);
        reportProgress();
        return std::nullopt;
    };

    const auto embed = [&](EmbeddingJob job) -> std::optional<DiarizationError> {
        const std::vector<float> chosen = soloSamples(samples, job.window, activity[job.window], job.speaker);
        const int frames = Fbank::frameCount(chosen.size());
        // Too few samples for one feature frame leave the slot empty, like a speaker who was not
        // heard, but the job still counts as done for the progress.
        if (frames > 0) {
            // One per worker thread, reused for its later jobs and never shared between threads.
            thread_local Fbank fbank;
            const qint64 shape[] = {1, frames, Fbank::binCount};
            auto output = m_embedding->run(fbank.compute(chosen), shape, runOptions);
            if (!output)
                return failure(output.error());
            if (output->values.empty())
                return runFailure(tr("說話者特徵模型沒有輸出"));
            // Each job has a slot of its own, so workers never write to the same one.
            embeddings[size_t(job.window) * localSpeakers + job.speaker] = std::move(output->values);
        }
        ++embedded;
        reportProgress();
        return std::nullopt;
    };

    const auto work = [&] {
        for (auto task = queue.next(); task.kind != WorkQueue::Task::Kind::finished; task = queue.next()) {
            auto failed = task.kind == WorkQueue::Task::Kind::segment ? segmentBatch(task.batch) : embed(task.job);
            if (failed)
                queue.fail(std::move(*failed));
            // A failed batch has not called segmented() itself, so its place in the count is given
            // back here. The optional still holds a value after its content was moved out.
            if (task.kind == WorkQueue::Task::Kind::segment && failed)
                queue.segmented({});
        }
    };
    {
        // This diarization's share of the cores; less while a recognition runs beside it.
        const common::ProcessorBudget::Share share(common::ProcessorBudget::shared());
        // A configured number of workers goes before the share, and there is at least one. The
        // calling thread is one of them, so 4 workers start 3 threads.
        const int workers = std::max(m_workers.value_or(share.cores()), 1);
        // Declared after the share, so the threads are joined first and the cores are given back
        // only then. After this block no worker touches the vectors any more.
        std::vector<std::jthread> threads;
        for (int t = 1; t < workers; ++t)
            threads.emplace_back(work);
        work();
    }
    // Comes before the failure, so a stopped call reports cancellation whatever else went wrong.
    // The workers also end without a failure on a stop, leaving the results incomplete.
    if (stop.stop_requested())
        return std::unexpected(cancelled());
    if (auto failed = queue.failure())
        return std::unexpected(*failed);

    // Collected in window and speaker order rather than in the order the workers finished, so the
    // rows for the clustering do not depend on timing.
    std::vector<EmbeddingJob> jobs;
    for (int window = 0; window < windows; ++window)
        for (int speaker = 0; speaker < localSpeakers; ++speaker)
            if (!embeddings[size_t(window) * localSpeakers + speaker].empty())
                jobs.push_back({window, speaker});

    // Clustering of the window speakers that have an embedding.
    std::vector<float> rows;
    std::vector<int> jobOfRow;
    // Taken from the first embedding, because the network's declared output leaves it open; the
    // rows lie end to end and must all have the same length. Stays 0 when there is no embedding.
    size_t dimension = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const std::vector<float> &embedding = embeddings[size_t(jobs[i].window) * localSpeakers + jobs[i].speaker];
        if (dimension == 0)
            dimension = embedding.size();
        if (embedding.size() != dimension)
            return std::unexpected(runFailure(tr("說話者特徵模型的輸出大小不符")));
        rows.insert(rows.end(), embedding.begin(), embedding.end());
        jobOfRow.push_back(int(i));
    }
    const std::vector<int> rowClusters = clusterSpeakerEmbeddings(rows, int(dimension), options.numberOfSpeakers,
                                                                  clusterDistanceThreshold);
    // A speaker without an embedding keeps -1, meaning no cluster.
    std::vector<WindowClusters> clusters(windows, WindowClusters{-1, -1, -1});
    for (size_t row = 0; row < rowClusters.size(); ++row) {
        const EmbeddingJob job = jobs[jobOfRow[row]];
        clusters[job.window][job.speaker] = rowClusters[row];
    }
    // The clustering is not given the stop token, so a stop requested during it is noticed only
    // here.
    if (stop.stop_requested())
        return std::unexpected(cancelled());

    // Brings the windows back onto one timeline, with one label per frame of the whole recording,
    // before runs of labels become segments.
    const std::vector<int> labels = exclusiveFrameLabels(activity, clusters, frameCount(samples.size()));
    std::vector<DiarizedSegment> segments = segmentsFromFrameLabels(labels);
    // The part of the fraction beyond workShare is reported in this single step.
    reporter.report(1.0);
    return segments;
}

} // namespace qelo::speech
