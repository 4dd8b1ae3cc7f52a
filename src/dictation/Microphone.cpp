/*
 * Implements the microphone interface twice: one class forwards to the audio recorder, the other
 * hands blocks straight to the handlers. Both end a running capture before taking new handlers, so
 * start may be called again without a stop.
 */
#include "dictation/Microphone.h"

#include "audio/MicRecorder.h"

namespace qelo::dictation {

namespace {

class MicRecorderMicrophone final : public Microphone
{
public:
    std::expected<void, QString> start(const std::optional<QString> &deviceUid, SampleHandler samples,
                                       LevelHandler level) override
    {
        // The handlers are swapped only while no capture thread reads them.
        m_recorder.stopCapture();
        m_recorder.onSamples = std::move(samples);
        m_recorder.onLevel = std::move(level);
        auto started = m_recorder.startCapture(deviceUid);
        if (!started)
            return std::unexpected(started.error().message());
        return {};
    }

    void stop() override { m_recorder.stopCapture(); }

private:
    audio::MicRecorder m_recorder;
};

} // namespace

std::unique_ptr<Microphone> createMicRecorderMicrophone()
{
    return std::make_unique<MicRecorderMicrophone>();
}

std::expected<void, QString> FakeMicrophone::start(const std::optional<QString> &deviceUid, SampleHandler samples,
                                                   LevelHandler level)
{
    // Comes before the failure check, so a failed start ends the previous capture too.
    stop();
    // The exchange empties m_failure, so one failNextStart fails one start.
    if (m_failure)
        return std::unexpected(*std::exchange(m_failure, std::nullopt));
    m_deviceUid = deviceUid;
    m_samples = std::move(samples);
    m_level = std::move(level);
    return {};
}

void FakeMicrophone::stop()
{
    // The sample handler doubles as the capturing flag: once it is null, deliver drops its blocks.
    m_samples = nullptr;
}

void FakeMicrophone::deliver(std::vector<float> samples, float level)
{
    if (!m_samples)
        return;
    if (m_level)
        m_level(level);
    m_samples(std::move(samples));
}

} // namespace qelo::dictation
