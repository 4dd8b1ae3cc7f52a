#pragma once

#include "audio/Resampler.h"
#include "platform/SystemSoundMonitor.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <atomic>

namespace qelo::audio {

class TapError
{
public:
    enum class Kind { createTap, aggregate, ioProc, start, format };

    TapError(Kind kind, int status = 0) : m_kind(kind), m_status(status) {}

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString message() const;
    // The computer's sound has no source here: no sound server answers, or its output has no monitor.
    bool meansNoSource() const { return m_kind == Kind::createTap || m_kind == Kind::aggregate; }

    friend bool operator==(const TapError &, const TapError &) = default;

private:
    Kind m_kind;
    int m_status;
};

// Captures what the computer plays and delivers it as canonical samples with a level per block, like the
// microphone recorder. The callbacks run on the monitor's own thread, the level before the samples.
class SystemAudioTap
{
public:
    explicit SystemAudioTap(std::unique_ptr<platform::SystemSoundMonitor> monitor = platform::createPulseSoundMonitor());
    ~SystemAudioTap();
    SystemAudioTap(const SystemAudioTap &) = delete;
    SystemAudioTap &operator=(const SystemAudioTap &) = delete;

    std::function<void(std::vector<float>)> onSamples;
    std::function<void(float)> onLevel;

    // Restarts from nothing when already running; after a failure nothing of the attempt is left.
    std::expected<void, TapError> startTap();
    void stopTap();
    bool isRunning() const { return m_resampler.load() != nullptr; }

private:
    void handleBlock(const float *interleaved, int frameCount);

    std::unique_ptr<platform::SystemSoundMonitor> m_monitor;
    // Set once the stream's format is known; the monitor thread reads it for every block.
    std::atomic<std::shared_ptr<Resampler>> m_resampler;
};

} // namespace qelo::audio
