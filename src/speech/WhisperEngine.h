#pragma once

#include "speech/LoadState.h"
#include "speech/SpecialTokens.h"
#include "speech/SpeechTranscriber.h"
#include "speech/WhisperRecognizer.h"

#include <QObject>

#include <memory>

namespace qelo::speech {

DecodingOptions decodingOptionsFor(const TranscriptionOptions &options, double durationSeconds);

// The user's vocabulary as prompt tokens: the first 60 terms, ordinary tokens only, at most the last 200.
// None when there are no terms or the recognizer has no tokenizer.
std::optional<QList<int>> vocabularyPromptTokens(const QStringList &terms, const WhisperRecognizer &recognizer);

TranscriptionOutput segmentsFromResults(const QList<RecognitionResult> &results);

// Runs Whisper models through whisper.cpp. Holds at most one loaded model, loads it on a worker thread and
// publishes where it stands. Lives on the main thread.
class WhisperEngine : public QObject, public SpeechTranscriber
{
    Q_OBJECT
    Q_PROPERTY(qelo::speech::LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY loadStateChanged)

public:
    explicit WhisperEngine(std::shared_ptr<WhisperRecognizerFactory> factory = {}, QObject *parent = nullptr);
    ~WhisperEngine() override;

    LoadState loadState() const { return m_loadState; }

    // Starts loading and returns at once; nothing happens when `name` is already ready.
    void loadModel(const QString &name, const QString &modelFile);
    // Unloads at once; the model's memory is released in the background.
    void unloadModel();

    bool isReady() const override;
    QFuture<TranscriptionResult> transcribe(QList<float> samples, const TranscriptionOptions &options,
                                            TranscriptionProgress progress = {}) override;

signals:
    void loadStateChanged();

private:
    void setLoadState(LoadState state);
    static void releaseInBackground(std::shared_ptr<WhisperRecognizer> recognizer);

    std::shared_ptr<WhisperRecognizerFactory> m_factory;
    std::shared_ptr<WhisperRecognizer> m_recognizer;
    LoadState m_loadState;
    quint64 m_loadGeneration = 0;
};

} // namespace qelo::speech
