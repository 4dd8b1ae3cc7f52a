#pragma once

#include <cstdint>

#include "speech/WhisperRecognizer.h"

struct whisper_context;

namespace qelo::speech {

// A Whisper model loaded by whisper.cpp from a ggml file. The context holds only the weights; every
// recognition creates its own decoding state, so recognitions may run side by side.
class WhisperCppRecognizer final : public WhisperRecognizer
{
public:
    WhisperCppRecognizer(whisper_context *context, int threads);
    ~WhisperCppRecognizer() override;

    // `threads` fixes the compute threads of each recognition, shared by its workers; 0 takes them from the
    // process's processor budget, a share at a time.
    static std::expected<std::shared_ptr<WhisperRecognizer>, QString> load(const QString &modelFile, int threads = 0);

    bool hasTokenizer() const override { return true; }
    QList<int> encode(const QString &text) const override;
    int firstSpecialToken() const override;

    std::expected<QList<RecognitionResult>, QString>
    transcribe(const QList<float> &samples, const DecodingOptions &options, const SegmentsFound &segmentsFound,
               const std::function<bool()> &isCancelled) override;

private:
    whisper_context *m_context;
    int m_threads;
};

class WhisperCppRecognizerFactory final : public WhisperRecognizerFactory
{
public:
    explicit WhisperCppRecognizerFactory(int threads = 0)
        : m_threads(threads)
    {
    }

    std::expected<std::shared_ptr<WhisperRecognizer>, QString> create(const QString &modelFile) override
    {
        return WhisperCppRecognizer::load(modelFile, m_threads);
    }

private:
    int m_threads;
};

// A time whisper.cpp gives in centiseconds from the start of a piece of audio, in seconds of the whole
// recording, kept inside the piece [offset, end]: whisper.cpp may place times before the piece starts or
// past its end (up to its 30 s window), and nothing can be said outside the audio it was given.
float timeInPiece(float offset, float end, int64_t centiseconds);

} // namespace qelo::speech
