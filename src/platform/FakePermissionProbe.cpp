#include "platform/FakePermissionProbe.h"

namespace qelo::platform {

PermissionProbe::Microphone FakePermissionProbe::microphone()
{
    ++microphoneChecks;
    return microphoneAnswer;
}

bool FakePermissionProbe::canSynthesizeInput()
{
    ++inputChecks;
    return inputAnswer;
}

bool FakePermissionProbe::openSoundSettings()
{
    ++soundSettingsOpened;
    return soundSettingsInstalled;
}

} // namespace qelo::platform
