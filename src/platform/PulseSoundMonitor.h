/*
 * Declares a SystemSoundMonitor that keeps its PulseAudio threaded mainloop, context and stream as
 * raw pointers, null until set. The static functions have the shape of PulseAudio's C callbacks,
 * which know the object only through the user-data pointer they are given. Copying is deleted,
 * since a copy would share the same three pointers.
 */
#pragma once

#include "platform/SystemSoundMonitor.h"

#include <pulse/pulseaudio.h>

namespace qelo::platform {

// A PulseAudio record stream on the default sink's monitor source (PipeWire serves the same interface).
class PulseSoundMonitor final : public SystemSoundMonitor
{
public:
    PulseSoundMonitor() = default;
    ~PulseSoundMonitor() override;
    PulseSoundMonitor(const PulseSoundMonitor &) = delete;
    PulseSoundMonitor &operator=(const PulseSoundMonitor &) = delete;

    std::expected<MonitorFormat, MonitorError> start(BlockHandler handler) override;
    void stop() override;

private:
    struct SinkFacts
    {
        // Two flags, so that a query without an answer can be told from an answer without a sink.
        bool answered = false;
        bool found = false;
        std::string monitorSource;
        pa_sample_spec sampleFormat{};
    };

    std::expected<void, MonitorError> connectContext();
    std::expected<SinkFacts, MonitorError> defaultSink();
    std::expected<void, MonitorError> openStream(const SinkFacts &sink);
    bool waitFor(pa_operation *operation);
    void readAvailable();

    static void contextStateChanged(pa_context *context, void *self);
    static void streamStateChanged(pa_stream *stream, void *self);
    static void streamReadable(pa_stream *stream, size_t bytes, void *self);

    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;
    int m_channelCount = 0;
    BlockHandler m_handler;
};

} // namespace qelo::platform
