#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace qelo::audio {

class RecorderError
{
public:
    enum class Kind { noInput, converterUnavailable, engine };

    static RecorderError noInput() { return {Kind::noInput, {}}; }
    static RecorderError converterUnavailable() { return {Kind::converterUnavailable, {}}; }
    // The audio system's own reason the capture did not start.
    static RecorderError engine(QString reason) { return {Kind::engine, std::move(reason)}; }

    Kind kind() const { return m_kind; }
    QString message() const;

    friend bool operator==(const RecorderError &, const RecorderError &) = default;

private:
    RecorderError(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

    Kind m_kind;
    QString m_reason;
};

class MicCapture;

// Captures one input device and delivers canonical samples with a 0…1 level per block. The callbacks run on
// the recorder's capture thread, never the main thread, the level before the samples of the same block.
class MicRecorder
{
public:
    MicRecorder();
    ~MicRecorder();
    MicRecorder(const MicRecorder &) = delete;
    MicRecorder &operator=(const MicRecorder &) = delete;

    std::function<void(std::vector<float>)> onSamples;
    std::function<void(float)> onLevel;
    // Called once when a running capture ends by itself: the device was unplugged or stopped delivering.
    std::function<void(RecorderError)> onFailure;

    // Called from the main thread. A UID that matches no attached input records the system default.
    std::expected<void, RecorderError> startCapture(const std::optional<QString> &deviceUid = std::nullopt);
    void stopCapture();
    bool isCapturing() const { return m_capture != nullptr; }

private:
    void deliver(std::vector<float> samples);
    void fail(const RecorderError &error);

    std::unique_ptr<QThread> m_thread;
    MicCapture *m_capture = nullptr;
};

} // namespace qelo::audio
