#pragma once

#include <expected>
#include <functional>
#include <memory>

namespace qelo::platform {

// What a system-sound stream delivers: interleaved 32-bit float frames.
struct MonitorFormat
{
    int sampleRate = 0;
    int channelCount = 0;
};

// Where starting a system-sound stream stopped, with the sound server's status code.
struct MonitorError
{
    enum class Stage {
        connect, // the sound server cannot be reached
        source,  // the default output has no monitor to record
        stream,  // the record stream cannot be created
        start,   // the record stream does not start
    };

    Stage stage;
    int status = 0;
};

// Records what the computer plays (the default output's monitor) on a thread of its own.
class SystemSoundMonitor
{
public:
    using BlockHandler = std::function<void(const float *interleaved, int frameCount)>;

    virtual ~SystemSoundMonitor() = default;

    // Stops any running stream first. The handler runs on the monitor's thread until `stop` returns.
    virtual std::expected<MonitorFormat, MonitorError> start(BlockHandler handler) = 0;
    // Harmless when nothing runs; no handler call is in progress or follows once it returns.
    virtual void stop() = 0;
};

std::unique_ptr<SystemSoundMonitor> createPulseSoundMonitor();

} // namespace qelo::platform
