#include "speech/DiarizationEngine.h"

#include "speech/Fbank.h"
#include "speech/OnnxSession.h"
#include "speech/SpeakerClustering.h"

#include <onnxruntime_cxx_api.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace qelo::speech {

using namespace SpeakerActivity;

namespace {

constexpr int windowsPerBatch = 8;
constexpr int fewestSoloFrames = 10;
// How the work is shared out in the progress fraction.
constexpr double segmentationShare = 0.3;
constexpr double embeddingShare = 0.65;

DiarizationError cancelled()
{
    return {DiarizationError::Kind::cancelled, DiarizationEngine::tr("已取消")};
}

DiarizationError runFailure(const QString &reason)
{
    return {DiarizationError::Kind::failed, DiarizationEngine::tr("說話者辨識失敗：%1").arg(reason)};
}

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
        const std::lock_guard lock(m_mutex);
        if (fraction <= m_last)
            return;
        m_last = fraction;
        m_progress(fraction);
    }

private:
    const DiarizationEngine::Progress &m_progress;
    std::mutex m_mutex;
    double m_last = -1;
};

// Runs `work(i)` for every i below `count` on `workers` threads. After the first failure, or once a stop is
// requested, no further work starts; the first failure is answered.
template<typename Work>
std::optional<DiarizationError> runOnWorkers(int count, int workers, std::stop_token stop, Work work)
{
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    std::optional<DiarizationError> firstFailure;
    std::mutex failureMutex;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < std::min(workers, count); ++t)
            threads.emplace_back([&] {
                for (int i = next++; i < count && !failed && !stop.stop_requested(); i = next++) {
                    std::optional<DiarizationError> failure = work(i);
                    if (!failure)
                        continue;
                    const std::lock_guard lock(failureMutex);
                    if (!firstFailure)
                        firstFailure = std::move(failure);
                    failed = true;
                }
            });
    }
    if (stop.stop_requested())
        return cancelled();
    return firstFailure;
}

struct EmbeddingJob
{
    int window;
    int speaker;
};

} // namespace

DiarizationEngine::~DiarizationEngine() = default;

std::expected<std::shared_ptr<DiarizationEngine>, DiarizationError>
DiarizationEngine::create(const Configuration &configuration)
{
    const int processors = std::max(QThread::idealThreadCount(), 1);
    std::shared_ptr<DiarizationEngine> engine(new DiarizationEngine);
    engine->m_segmenterWorkers = std::max(configuration.segmenterWorkers, 1);
    engine->m_embedderWorkers = std::max(configuration.embedderWorkers.value_or(processors), 1);

    auto segmentation = openModel(configuration.segmentationModel,
                                  std::max(processors / engine->m_segmenterWorkers, 1),
                                  {-1, 1, windowSamples}, {-1, framesPerWindow, powersetClasses},
                                  QT_TR_NOOP("這不是說話者分段模型"));
    if (!segmentation)
        return std::unexpected(segmentation.error());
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
    Ort::RunOptions runOptions;
    const std::stop_callback terminate(stop, [&runOptions] { runOptions.SetTerminate(); });
    ProgressReporter reporter(progress);
    const auto failure = [&stop](const QString &reason) {
        return stop.stop_requested() ? cancelled() : runFailure(reason);
    };

    // Segmentation, a batch of windows at a time.
    const int windows = windowCount(samples.size());
    std::vector<WindowActivity> activity(windows);
    std::atomic<int> segmented = 0;
    const int batches = (windows + windowsPerBatch - 1) / windowsPerBatch;
    auto segmentBatch = [&](int batch) -> std::optional<DiarizationError> {
        const int first = batch * windowsPerBatch;
        const int count = std::min(windowsPerBatch, windows - first);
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
        if (output->values.size() != perWindow * count)
            return runFailure(tr("說話者分段模型的輸出大小不符"));
        for (int i = 0; i < count; ++i)
            activity[first + i] = decodePowerset(std::span(output->values).subspan(perWindow * i, perWindow));
        reporter.report(segmentationShare * (segmented += count) / windows);
        return std::nullopt;
    };
    if (auto error = runOnWorkers(batches, m_segmenterWorkers, stop, segmentBatch))
        return std::unexpected(*error);

    // One embedding for every window speaker heard alone long enough.
    std::vector<EmbeddingJob> jobs;
    for (int window = 0; window < windows; ++window)
        for (int speaker = 0; speaker < localSpeakers; ++speaker)
            if (soloFrameCount(activity[window], speaker) >= fewestSoloFrames)
                jobs.push_back({window, speaker});
    std::vector<std::vector<float>> embeddings(jobs.size());
    std::atomic<int> embedded = 0;
    auto embed = [&](int index) -> std::optional<DiarizationError> {
        const EmbeddingJob job = jobs[index];
        const std::vector<float> chosen = soloSamples(samples, job.window, activity[job.window], job.speaker);
        const int frames = Fbank::frameCount(chosen.size());
        if (frames > 0) {
            thread_local Fbank fbank;
            const qint64 shape[] = {1, frames, Fbank::binCount};
            auto output = m_embedding->run(fbank.compute(chosen), shape, runOptions);
            if (!output)
                return failure(output.error());
            if (output->values.empty())
                return runFailure(tr("說話者特徵模型沒有輸出"));
            embeddings[index] = std::move(output->values);
        }
        reporter.report(segmentationShare + embeddingShare * ++embedded / jobs.size());
        return std::nullopt;
    };
    if (auto error = runOnWorkers(int(jobs.size()), m_embedderWorkers, stop, embed))
        return std::unexpected(*error);

    // Clustering of the window speakers that have an embedding.
    std::vector<float> rows;
    std::vector<int> jobOfRow;
    size_t dimension = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (embeddings[i].empty())
            continue;
        if (dimension == 0)
            dimension = embeddings[i].size();
        if (embeddings[i].size() != dimension)
            return std::unexpected(runFailure(tr("說話者特徵模型的輸出大小不符")));
        rows.insert(rows.end(), embeddings[i].begin(), embeddings[i].end());
        jobOfRow.push_back(int(i));
    }
    const std::vector<int> rowClusters = clusterSpeakerEmbeddings(rows, int(dimension), options.numberOfSpeakers,
                                                                  clusterDistanceThreshold);
    std::vector<WindowClusters> clusters(windows, WindowClusters{-1, -1, -1});
    for (size_t row = 0; row < rowClusters.size(); ++row) {
        const EmbeddingJob job = jobs[jobOfRow[row]];
        clusters[job.window][job.speaker] = rowClusters[row];
    }
    if (stop.stop_requested())
        return std::unexpected(cancelled());

    const std::vector<int> labels = exclusiveFrameLabels(activity, clusters, frameCount(samples.size()));
    std::vector<DiarizedSegment> segments = segmentsFromFrameLabels(labels);
    reporter.report(1.0);
    return segments;
}

} // namespace qelo::speech
