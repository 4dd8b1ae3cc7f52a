/*
 * Returns preset answers and counts the questions; a check of the microphone can be made to block
 * until another thread releases it. The mutex guards the held flag, while the microphone's counter
 * and thread are atomics.
 */
#include "platform/FakePermissionProbe.h"

#include <QThread>

#include <chrono>

namespace qelo::platform {

void FakePermissionProbe::holdMicrophone()
{
    const std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakePermissionProbe::releaseMicrophone()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

PermissionProbe::Microphone FakePermissionProbe::microphone()
{
    microphoneThread = QThread::currentThread();
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested before any wait, so a probe that is not held answers at once.
        m_released.wait_for(lock, std::chrono::minutes(1), [this] { return !m_held; });
    }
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
