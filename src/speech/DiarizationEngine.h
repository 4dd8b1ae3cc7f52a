#pragma once

#include "speech/SpeakerActivity.h"

#include <QCoreApplication>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace qelo::speech {

class OnnxSession;

struct DiarizationError
{
    enum class Kind {
        downloadFailed, // a model could not be fetched from the model hub
        modelMissing,   // a model file is not where the engine was told to find it
        modelUnusable,  // a model file does not load, or is not the network the diarizer expects
        failed,         // running a network failed
        cancelled,      // the caller asked to stop; never shown
    };
    Kind kind = Kind::failed;
    QString message;

    friend bool operator==(const DiarizationError &, const DiarizationError &) = default;
};

// The speaker-diarization engine: a segmentation network finds up to three speakers in each 10 s window, an
// embedding network describes each window's speakers, clustering tells which window speakers are the same
// person, and the windows' activity is laid out again on one frame grid as non-overlapping single-speaker
// segments. Segmentation and embeddings overlap: a window's speakers are described as soon as it is segmented.
// Immutable once created; `diarize` may run on several threads at once.
class DiarizationEngine
{
    Q_DECLARE_TR_FUNCTIONS(qelo::speech::DiarizationEngine)

public:
    struct Configuration
    {
        QString segmentationModel;
        QString embeddingModel;
        // The workers, each segmenting or embedding as work appears; absent: this run's share of the process's
        // cores.
        std::optional<int> workers;
    };

    struct Options
    {
        std::optional<int> numberOfSpeakers; // absent: the clustering threshold decides
    };

    using Progress = std::function<void(double)>;

    // Cosine distance under which two speakers' clusters are joined when no speaker count is given.
    static constexpr double clusterDistanceThreshold = 0.5;

    static std::expected<std::shared_ptr<DiarizationEngine>, DiarizationError>
    create(const Configuration &configuration);
    ~DiarizationEngine();

    // Diarizes 16 kHz mono samples. `progress` is called from the engine's threads, one call at a time, with
    // a fraction that only grows and ends at 1. A requested stop ends the work promptly with `cancelled`.
    std::expected<std::vector<DiarizedSegment>, DiarizationError>
    diarize(std::span<const float> samples, const Options &options, const Progress &progress = {},
            std::stop_token stop = {}) const;

private:
    DiarizationEngine() = default;

    std::unique_ptr<OnnxSession> m_segmentation;
    std::unique_ptr<OnnxSession> m_embedding;
    std::optional<int> m_workers;
};

} // namespace qelo::speech
