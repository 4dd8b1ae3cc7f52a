#pragma once

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelo::audio {
class MicRecorder;
}

namespace qelo::dictation {

// The microphone as dictation uses it. Both handlers run on the capture thread, never after `stop` returns.
class Microphone
{
public:
    using SampleHandler = std::function<void(std::vector<float>)>;
    using LevelHandler = std::function<void(float)>;

    virtual ~Microphone() = default;

    // Starts capturing canonical samples from the device (the system default when none or not found);
    // fails with the message to show.
    virtual std::expected<void, QString> start(const std::optional<QString> &deviceUid, SampleHandler samples,
                                               LevelHandler level) = 0;
    // Harmless when not capturing.
    virtual void stop() = 0;
};

// The real microphone (audio::MicRecorder).
std::unique_ptr<Microphone> createMicRecorderMicrophone();

// A microphone that tests feed by hand, on the calling thread.
class FakeMicrophone final : public Microphone
{
public:
    std::expected<void, QString> start(const std::optional<QString> &deviceUid, SampleHandler samples,
                                       LevelHandler level) override;
    void stop() override;

    void failNextStart(QString message) { m_failure = std::move(message); }
    bool isCapturing() const { return bool(m_samples); }
    std::optional<QString> deviceUid() const { return m_deviceUid; }
    // Delivers a block of samples and its level; ignored while not capturing.
    void deliver(std::vector<float> samples, float level = 0.5f);
    // Keeps the level handler of the capture in progress, to deliver from it after it stopped.
    LevelHandler levelHandler() const { return m_level; }

private:
    std::optional<QString> m_failure;
    std::optional<QString> m_deviceUid;
    SampleHandler m_samples;
    LevelHandler m_level;
};

} // namespace qelo::dictation
