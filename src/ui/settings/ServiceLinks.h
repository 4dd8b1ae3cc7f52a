#pragma once

#include "app/Hotkey.h"
#include "platform/DisplayServer.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace qelo::ui::settings {

// The phases of a dictation and of a recorder as the settings pages and the tray popover see them.
enum class DictationPhase { idle, recording, transcribing, done, failed };
enum class RecorderPhase { idle, recording, finishing, failed };

// What these views need of the dictation controller and its hotkey. The program hands in the real controller;
// until one is given, dictation stays idle, has no hotkey tap and ignores requests.
class DictationLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual DictationPhase phase() const { return DictationPhase::idle; }
    virtual void startRecording() {}
    virtual void stopAndTranscribe() {}
    // Whether the global hotkey is installed; not observed (read whenever a view is drawn).
    virtual bool hotkeyTapInstalled() const { return false; }
    // Whether another program holds the hotkey's key combination, so that it cannot be used.
    virtual bool hotkeyTaken() const { return false; }
    // While true the global hotkey does nothing (a new hotkey is being recorded).
    virtual void setHotkeySuspended(bool) {}
    // The hotkey works at once, with no key counted as held.
    virtual void applyHotkey(const app::Hotkey &) {}
    // How the hotkey reaches the program in this session.
    virtual platform::HotkeyRoad hotkeyRoad() const { return platform::HotkeyRoad::x11; }
    // The key the desktop assigned to dictation through its shortcuts portal; empty when it named none.
    virtual QString desktopTrigger() const { return {}; }
    // Whether the desktop has its own dialog for changing that key, and opening it.
    virtual bool canChangeDesktopTrigger() const { return false; }
    virtual void changeDesktopTrigger() {}

signals:
    void phaseChanged();
    void hotkeyTakenChanged();
    void hotkeyRoadChanged();
};

// What these views need of a meeting or memo recorder.
class RecorderLink : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual RecorderPhase phase() const { return RecorderPhase::idle; }
    // The start of the running recording; the failure's message in the failed phase.
    virtual QDateTime recordingSince() const { return {}; }
    virtual QString failureMessage() const { return {}; }
    // The recent microphone levels, oldest first.
    virtual QList<float> micLevels() const { return {}; }
    virtual void startRecording() {}
    virtual void stopRecording() {}

signals:
    void phaseChanged();
    void micLevelsChanged();
};

// The dictation controller and the two recorders, as given by the program.
struct ServiceLinks
{
    DictationLink *dictation = nullptr;
    RecorderLink *meeting = nullptr;
    RecorderLink *memo = nullptr;
};

} // namespace qelo::ui::settings
