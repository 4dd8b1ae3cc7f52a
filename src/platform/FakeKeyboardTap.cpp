/*
 * Keeps one handler, whose presence is also the running state, and calls it directly on the thread
 * of deliver().
 */
#include "platform/FakeKeyboardTap.h"

namespace qelo::platform {

std::expected<void, TapError> FakeKeyboardTap::start(Handler handler)
{
    // Tested before the refusal, so a running tap answers success, keeps its first handler and
    // counts no new start.
    if (m_handler)
        return {};
    if (m_refuseStart)
        return std::unexpected(TapError{QStringLiteral("no keyboard tap")});
    ++m_startCount;
    m_handler = std::move(handler);
    return {};
}

std::expected<void, TapError> FakeKeyboardTap::setGrabs(const QList<KeyGrab> &grabs)
{
    ++m_grabAttempts;
    m_grabs.clear();
    bool refused = false;
    for (const KeyGrab &grab : grabs) {
        // With key 30 refused, grabs of 30 and 40 leave 40 in force and still return the error.
        if (m_refusedKey && grab.keyCode == *m_refusedKey)
            refused = true;
        else
            m_grabs.append(grab);
    }
    if (refused)
        return std::unexpected(TapError{QStringLiteral("the key is grabbed by another program")});
    return {};
}

void FakeKeyboardTap::deliver(const KeyEvent &event)
{
    if (m_handler)
        m_handler(event);
}

} // namespace qelo::platform
