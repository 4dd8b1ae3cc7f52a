/*
 * Wraps an ONNX Runtime session behind plain vectors and QString errors. open loads the network
 * and accepts it only with a single float tensor on each side, storing names and shapes; run
 * relies on those checks and passes one tensor through. ONNX Runtime's exceptions are caught in
 * both and returned as text.
 */
#include "speech/OnnxSession.h"

#include <onnxruntime_cxx_api.h>

#include <QFile>

namespace qelo::speech {

namespace {

// Built on first use and shared by the sessions opened here. ONNX Runtime needs an environment
// before it can create a session.
Ort::Env &environment()
{
    static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "qelo");
    return env;
}

std::vector<qint64> shapeOf(const Ort::TypeInfo &info)
{
    const std::vector<int64_t> dims = info.GetTensorTypeAndShapeInfo().GetShape();
    return {dims.begin(), dims.end()};
}

} // namespace

// Defined here because the header only declares Ort::Session, and destroying the unique_ptr needs
// the complete type.
OnnxSession::~OnnxSession() = default;

std::expected<std::unique_ptr<OnnxSession>, QString> OnnxSession::open(const QString &path, int threads)
{
    // The constructor is private, so make_unique cannot reach it. An early return below releases
    // the half-built object.
    std::unique_ptr<OnnxSession> session(new OnnxSession);
    try {
        Ort::SessionOptions options;
        // ONNX Runtime reads 0 as a request to choose the number itself; 0 and negative values
        // become one thread instead.
        options.SetIntraOpNumThreads(std::max(threads, 1));
        options.SetInterOpNumThreads(1);
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        options.AddConfigEntry("session.intra_op.allow_spinning", "0");
        session->m_session = std::make_unique<Ort::Session>(environment(), QFile::encodeName(path).constData(),
                                                            options);
        const Ort::Session &network = *session->m_session;
        if (network.GetInputCount() != 1 || network.GetOutputCount() != 1)
            return std::unexpected(QStringLiteral("expected one input and one output"));
        Ort::AllocatorWithDefaultOptions allocator;
        // The returned name is freed at the end of the statement, so it is copied into a
        // std::string.
        session->m_inputName = network.GetInputNameAllocated(0, allocator).get();
        session->m_outputName = network.GetOutputNameAllocated(0, allocator).get();
        for (const auto &info : {network.GetInputTypeInfo(0), network.GetOutputTypeInfo(0)}) {
            // The kind is tested first, since element type and shape are asked of a tensor only.
            if (info.GetONNXType() != ONNX_TYPE_TENSOR
                || info.GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
                return std::unexpected(QStringLiteral("expected float tensors"));
        }
        session->m_inputShape = shapeOf(network.GetInputTypeInfo(0));
        session->m_outputShape = shapeOf(network.GetOutputTypeInfo(0));
    } catch (const Ort::Exception &error) {
        return std::unexpected(QString::fromUtf8(error.what()));
    }
    return session;
}

// The input is borrowed, not copied, so it must stay alive until the call returns, and it must
// hold as many values as the shape multiplies out to.
std::expected<OnnxSession::Tensor, QString> OnnxSession::run(std::span<const float> input,
                                                              std::span<const qint64> shape,
                                                              const Ort::RunOptions &options) const
{
    try {
        const std::vector<int64_t> dims(shape.begin(), shape.end());
        const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
        // ONNX Runtime only reads the input; its interface takes a non-const pointer all the same.
        const Ort::Value value = Ort::Value::CreateTensor<float>(memory, const_cast<float *>(input.data()),
                                                                 input.size(), dims.data(), dims.size());
        const char *inputName = m_inputName.c_str();
        const char *outputName = m_outputName.c_str();
        std::vector<Ort::Value> outputs = m_session->Run(options, &inputName, &value, 1, &outputName, 1);
        const Ort::TensorTypeAndShapeInfo info = outputs.front().GetTensorTypeAndShapeInfo();
        const float *data = outputs.front().GetTensorData<float>();
        const std::vector<int64_t> outputShape = info.GetShape();
        // Copies the values out, because the data belongs to outputs, which is destroyed on
        // return.
        return Tensor{{data, data + info.GetElementCount()}, {outputShape.begin(), outputShape.end()}};
    } catch (const Ort::Exception &error) {
        return std::unexpected(QString::fromUtf8(error.what()));
    }
}

} // namespace qelo::speech
