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
    bool canSynthesizeInput() override;
    bool openSoundSettings() override;
};

} // namespace qelo::platform
