#pragma once

#include "platform/KeyboardTap.h"

namespace qelo::platform {

// A keyboard tap that tests drive by hand: start and grabs fail when told to, and events are delivered as
// given.
class FakeKeyboardTap final : public KeyboardTap
{
public:
    std::expected<void, TapError> start(Handler handler) override;
    bool isRunning() const override { return bool(m_handler); }
    std::expected<void, TapError> setGrabs(const QList<KeyGrab> &grabs) override;
    QList<KeyGrab> grabs() const override { return m_grabs; }

    void refuseStart(bool refuse) { m_refuseStart = refuse; }
    // Grabs of this key are refused as if another program held them.
    void refuseGrabsOf(std::optional<quint16> keyCode) { m_refusedKey = keyCode; }
    int startCount() const { return m_startCount; }
    int grabAttempts() const { return m_grabAttempts; }
    // Hands the event to the handler; does nothing before start.
    void deliver(const KeyEvent &event);

private:
    Handler m_handler;
    QList<KeyGrab> m_grabs;
    bool m_refuseStart = false;
    std::optional<quint16> m_refusedKey;
    int m_startCount = 0;
    int m_grabAttempts = 0;
};

} // namespace qelo::platform
