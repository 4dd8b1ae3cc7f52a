#pragma once

#include "hub/ModelDownloads.h"
#include "speech/DiarizationEngine.h"
#include "store/TranscriptSegment.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace qelo::speech {

// Tells who spoke when: prepares the diarization engine from its two networks, downloading them from the model
// hub into the models folder (the hub's cache layout) when they are missing, runs it over a recording's samples,
// and splits and labels transcript segments ("S1", "S2" …) by the speaker turns it found. Lives on the main
// thread.
class SpeakerDiarizer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qelo::speech::SpeakerDiarizer::State state READ state NOTIFY stateChanged)

public:
    struct State
    {
        enum class Kind { failed, notDownloaded, preparing, ready };
        Kind kind = Kind::notDownloaded;
        QString message; // the error's message for `failed`, empty otherwise

        static State failed(QString message) { return {Kind::failed, std::move(message)}; }
        friend bool operator==(const State &, const State &) = default;
    };

    // A stretch of time in which one speaker (the engine's id) talks, in seconds from the start of the samples.
    struct Turn
    {
        double start = 0;
        double end = 0;
        qint64 speaker = 0;

        friend bool operator==(const Turn &, const Turn &) = default;
    };

    // The engine's speaker id → 1, 2, 3 … in order of first appearance in time.
    using Ordinals = QHash<qint64, int>;

    struct ModelFile
    {
        const char *repository;
        const char *file;
    };
    static constexpr ModelFile segmentationModel = {"csukuangfj/sherpa-onnx-pyannote-segmentation-3-0",
                                                    "model.onnx"};
    static constexpr ModelFile embeddingModel = {
        "csukuangfj/speaker-embedding-models", "3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx"};
    // What the two models weigh together, as the Models page lists it.
    static constexpr qint64 downloadSizeMB = 34;
    // The empty hidden file in the models folder by which earlier versions said both models had loaded; it
    // is replaced by the two models' completion markers.
    static constexpr const char *readyMarkerName = ".speaker-diarization-ready";
    // The folder of the two models' completion markers inside the hub cache.
    static QString markerFolder(const QString &modelsDirectory);

    using PrepareResult = std::expected<std::shared_ptr<DiarizationEngine>, DiarizationError>;
    using DiarizeResult = std::expected<QList<store::TranscriptSegment>, DiarizationError>;

    explicit SpeakerDiarizer(QString modelsDirectory, QObject *parent = nullptr);
    ~SpeakerDiarizer() override;

    static constexpr const char *modelRevision = "main";
    // The downloaded model file in the models folder, when it is there complete.
    static std::optional<QString> modelPath(const QString &modelsDirectory, const ModelFile &model);

    State state() const { return m_state; }
    // The prepared engine; absent until the first successful preparation, then kept.
    std::shared_ptr<DiarizationEngine> kit() const { return m_kit; }

    // Loads the engine unless it is loaded already. Calls made while a preparation runs share it; each gets a
    // future of its own. A future still waiting when the diarizer is destroyed ends cancelled.
    QFuture<PrepareResult> prepare();

    // Deletes the two downloaded models, files and completion markers, and lets go of the loaded engine (a
    // diarization running keeps its own); the next preparation downloads them again. Nothing happens while a
    // preparation runs.
    void deleteModels();

    // Prepares, diarizes 16 kHz mono `samples` and answers `segments` split and labelled by speaker.
    // `progress` is called from the engine's threads. A stop through `stop` ends with a `cancelled` error.
    // The future ends cancelled when the diarizer is destroyed before the engine was prepared.
    QFuture<DiarizeResult> diarize(QList<store::TranscriptSegment> segments, std::vector<float> samples,
                                   std::optional<int> speakerCount, std::function<void(double)> progress = {},
                                   std::stop_token stop = {});

    // The same over samples held in a list, which is shared with the caller rather than copied.
    QFuture<DiarizeResult> diarize(QList<store::TranscriptSegment> segments, QList<float> samples,
                                   std::optional<int> speakerCount, std::function<void(double)> progress = {},
                                   std::stop_token stop = {});

    // The turns of the segments that name exactly one speaker, in the engine's order.
    static QList<Turn> turnsFromSegments(const std::vector<DiarizedSegment> &segments);
    static QList<store::TranscriptSegment> assignSpeakers(const QList<store::TranscriptSegment> &segments,
                                                          const QList<Turn> &turns);
    static std::optional<qint64> dominantSpeaker(const QList<Turn> &turns, double start, double end);
    static Ordinals speakerOrdinals(const QList<Turn> &turns);
    static QString speakerLabel(qint64 id, const Ordinals &ordinals);

signals:
    void stateChanged(const qelo::speech::SpeakerDiarizer::State &state);

private:
    // `owner` keeps the memory `samples` views alive until the run ends.
    QFuture<DiarizeResult> diarizeShared(QList<store::TranscriptSegment> segments, std::shared_ptr<const void> owner,
                                         std::span<const float> samples, std::optional<int> speakerCount,
                                         std::function<void(double)> progress, std::stop_token stop);
    void setState(const State &state);
    void fetchModels(int index);
    void loadEngine();
    void finishPreparation(const PrepareResult &result);
    bool modelsMarked() const;

    QString m_modelsDirectory;
    hub::ModelDownloads m_downloads;
    State m_state;
    std::shared_ptr<DiarizationEngine> m_kit;
    // Callers waiting for the running preparation; empty when none runs.
    std::vector<QPromise<PrepareResult>> m_waiters;
};

} // namespace qelo::speech
