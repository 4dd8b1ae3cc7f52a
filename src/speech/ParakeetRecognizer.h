#pragma once

#include "speech/SpeechRecognizer.h"

#include <QStringList>

#include <memory>
#include <mutex>

namespace Ort {
struct Session;
}

namespace qelo::speech {

class LogMelFeatures;

// A CTC speech model exported to ONNX (inputs: features [1, bins, frames] and their length; output: log
// probabilities [1, steps, vocabulary]) with its "tokens.txt" of SentencePiece pieces, decoded greedily.
// Sentences come back as timed items from the time of each token's output step.
class ParakeetRecognizer : public SpeechRecognizer
{
public:
    // Opens "model.int8.onnx", else "model.onnx", else the only ONNX file in `folder`, and its "tokens.txt".
    static std::expected<std::shared_ptr<SpeechRecognizer>, QString> open(const QString &folder);
    ~ParakeetRecognizer() override;

    std::expected<RecognizerOutput, QString> decode(std::span<const float> audio, const DecodeParameters &parameters,
                                                    std::stop_token stop) override;

    // One output step's token, by its index.
    struct Emission
    {
        int token = 0;
        int step = 0;
    };
    // Greedy CTC over [steps, vocabulary] scores: the best token of each step, repeats merged, blanks dropped.
    static std::vector<Emission> greedyPath(std::span<const float> scores, int steps, int vocabulary, int blank);
    // Pieces → text and sentences timed by their steps, each step lasting `stepSeconds`.
    static RecognizerOutput assemble(const std::vector<Emission> &emissions, const QStringList &pieces,
                                     double stepSeconds);

private:
    ParakeetRecognizer() = default;

    std::unique_ptr<Ort::Session> m_session;
    std::vector<std::string> m_inputNames;
    std::string m_outputName;
    QStringList m_pieces;
    int m_subsampling = 8;
    int m_bins = 80;
    std::unique_ptr<LogMelFeatures> m_features;
    std::mutex m_featuresMutex;
};

} // namespace qelo::speech
