#pragma once

#include "platform/PermissionProbe.h"

namespace qelo::platform {

// Answers what a test sets and counts what it was asked.
class FakePermissionProbe : public PermissionProbe
{
public:
    Microphone microphoneAnswer = Microphone::granted;
    bool inputAnswer = true;
    bool soundSettingsInstalled = true;

    int microphoneChecks = 0;
    int inputChecks = 0;
    int soundSettingsOpened = 0;

    Microphone microphone() override;
    void watchMicrophones(std::function<void()> changed) override { microphonesChanged = std::move(changed); }
    // What the watcher of capture devices was told to call; a test calls it to say devices changed.
    std::function<void()> microphonesChanged;
    bool canSynthesizeInput() override;
    bool openSoundSettings() override;
};

} // namespace qelo::platform
