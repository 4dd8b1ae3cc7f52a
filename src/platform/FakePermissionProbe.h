#pragma once

#include "platform/PermissionProbe.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class QThread;

namespace qelo::platform {

// Answers what a test sets and counts what it was asked.
class FakePermissionProbe : public PermissionProbe
{
public:
    Microphone microphoneAnswer = Microphone::granted;
    bool inputAnswer = true;
    bool soundSettingsInstalled = true;

    std::atomic<int> microphoneChecks = 0;
    int inputChecks = 0;
    int soundSettingsOpened = 0;
    // The thread the last look at the microphone ran on.
    std::atomic<QThread *> microphoneThread = nullptr;

    // While held, a look at the microphone waits for the release (at most a minute), as a slow device keeps its
    // caller waiting.
    void holdMicrophone();
    void releaseMicrophone();

    Microphone microphone() override;
    void watchMicrophones(std::function<void()> changed) override { microphonesChanged = std::move(changed); }
    // What the watcher of capture devices was told to call; a test calls it to say devices changed.
    std::function<void()> microphonesChanged;
    bool canSynthesizeInput() override;
    bool openSoundSettings() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

} // namespace qelo::platform
