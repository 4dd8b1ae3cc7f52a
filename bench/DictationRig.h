#pragma once

#include "app/AppSettings.h"
#include "dictation/Clock.h"
#include "dictation/DictationController.h"
#include "dictation/Microphone.h"
#include "platform/Clipboard.h"
#include "platform/FakeKeyboardTap.h"
#include "platform/InputSynthesizer.h"

#include <memory>

namespace bench {

// Notes when the paste is typed.
class PasteClock final : public qelo::platform::InputSynthesizer
{
public:
    bool canSynthesizeInput() const override { return true; }
    qelo::platform::DisplayServer keystrokeServer() const override { return qelo::platform::DisplayServer::x11; }
    void postPaste(std::optional<quint16>) override { pasted = true; }
    std::optional<QString> activeApplicationName() const override { return QStringLiteral("bench"); }
    bool pasted = false;
};

// The application's clipboard, counted as the X server's even on the offscreen platform, so that the paste is
// typed there too.
class BenchClipboard final : public qelo::platform::Clipboard
{
public:
    QFuture<qelo::platform::ClipboardContent> snapshot() const override { return m_system->snapshot(); }
    quint64 write(const qelo::platform::ClipboardContent &content) override { return m_system->write(content); }
    bool holds(quint64 ticket) const override { return m_system->holds(ticket); }
    qelo::platform::DisplayServer displayServer() const override { return qelo::platform::DisplayServer::x11; }
    bool reachesEveryWindow() const override { return true; }

private:
    std::unique_ptr<qelo::platform::Clipboard> m_system = qelo::platform::createSystemClipboard();
};

// The dictation controller with the desktop's seams replaced: a keyboard tap the bench presses (the right Alt key,
// held to talk), a microphone it feeds, a clock it moves and an input synthesizer that notes the paste; the
// clipboard is the real one, counted as the X server's.
struct DictationRig
{
    qelo::platform::FakeKeyboardTap *tap = nullptr;
    qelo::dictation::FakeMicrophone *mic = nullptr;
    PasteClock *input = nullptr;
    qelo::dictation::ManualClock *clock = nullptr;
    std::unique_ptr<qelo::dictation::DictationController> controller;

    DictationRig(qelo::app::AppSettings &settings, const qelo::dictation::DictationServices &services)
    {
        qelo::dictation::DictationDevices devices;
        auto tapOwned = std::make_unique<qelo::platform::FakeKeyboardTap>();
        tap = tapOwned.get();
        devices.keyboard = std::move(tapOwned);
        auto micOwned = std::make_unique<qelo::dictation::FakeMicrophone>();
        mic = micOwned.get();
        devices.microphone = std::move(micOwned);
        auto inputOwned = std::make_unique<PasteClock>();
        input = inputOwned.get();
        devices.input = std::move(inputOwned);
        devices.clipboard = std::make_unique<BenchClipboard>();
        auto clockOwned = std::make_unique<qelo::dictation::ManualClock>();
        clock = clockOwned.get();
        devices.clock = std::move(clockOwned);
        controller = std::make_unique<qelo::dictation::DictationController>(settings, services, std::move(devices));
        clock->advance(0);
    }

    void hotkey(bool down)
    {
        qelo::platform::KeyEvent event;
        event.down = down;
        event.keyCode = qelo::app::virtualKeyCode(qelo::app::ModifierKey::rightOption);
        event.isModifierKey = true;
        tap->deliver(event);
    }
};

} // namespace bench
