#pragma once

#include <QString>

#include <expected>
#include <memory>
#include <span>
#include <vector>

namespace Ort {
struct RunOptions;
struct Session;
} // namespace Ort

namespace qelo::speech {

// A loaded ONNX Runtime network with one float input and one float output. Running it is thread-safe.
class OnnxSession
{
public:
    struct Tensor
    {
        std::vector<float> values;
        std::vector<qint64> shape;
    };

    // Loads the network at `path`, its inference running on `threads` threads. Fails with ONNX Runtime's own
    // message, or with a description of the mismatch when the network does not have exactly one input and one
    // output.
    static std::expected<std::unique_ptr<OnnxSession>, QString> open(const QString &path, int threads);
    ~OnnxSession();

    // The declared shapes, with -1 for a dimension the network leaves open.
    const std::vector<qint64> &inputShape() const { return m_inputShape; }
    const std::vector<qint64> &outputShape() const { return m_outputShape; }

    // Fails with ONNX Runtime's message, also when `options` was told to terminate.
    std::expected<Tensor, QString> run(std::span<const float> input, std::span<const qint64> shape,
                                       const Ort::RunOptions &options) const;

private:
    OnnxSession() = default;

    std::unique_ptr<Ort::Session> m_session;
    std::string m_inputName;
    std::string m_outputName;
    std::vector<qint64> m_inputShape;
    std::vector<qint64> m_outputShape;
};

} // namespace qelo::speech
