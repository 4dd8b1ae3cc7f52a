#pragma once

#include "ui/main/LibraryJobs.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace qelo::ui {

// What the recorder panel reads besides the phase.
struct RecorderPanelInputs
{
    RecorderPhase phase = {};
    bool meeting = false;            // the meeting recorder; the memo recorder otherwise
    bool ready = false;              // a speech engine can transcribe
    bool includeSystemAudio = false;
    std::optional<QString> notice = std::nullopt;
    bool systemAudioAvailable = true; // a sound server with an output monitor exists
};

// Everything the panel shows, derived without a window.
struct RecorderPanelState
{
    enum class Glyph { dot, stop, busy };

    bool titleField = false;
    std::optional<QString> statusSubtitle;
    bool levelsAccent = false;
    bool systemAudioRow = false;
    bool options = false;
    bool systemAudioOption = false;
    bool systemAudioOptionEnabled = false;
    // The box shows the stored choice while the computer's sound can be recorded, and unticked while it cannot;
    // the stored choice is kept for when it can again.
    bool systemAudioChecked = false;
    bool systemAudioHint = false;
    std::optional<QString> notice = std::nullopt;
    std::optional<QString> failure;
    Glyph glyph = Glyph::dot;
    bool buttonEnabled = false;
    QString buttonTooltip;
    bool modelHint = false;

    friend bool operator==(const RecorderPanelState &, const RecorderPanelState &) = default;
};

RecorderPanelState recorderPanelState(const RecorderPanelInputs &inputs);

// The big clock: the time since the recording started, "0:00" in every other phase.
QString elapsedText(const RecorderPhase &phase, const QDateTime &now);
// How long until the clock shows its next whole second; none when it does not tick.
std::optional<std::chrono::milliseconds> untilNextTick(const RecorderPhase &phase, const QDateTime &now);

// What the record button does when clicked in the given phase.
enum class RecordAction { start, stop };
RecordAction recordAction(const RecorderPhase &phase);

// Shown under the meeting options when the computer's sound cannot be recorded here.
QString systemAudioHintText();
// The model hint, shown in every phase while no speech engine is ready.
QString modelHintText();

// "同時翻譯成英文": the translation option with the settings' target.
QString translateOptionLabel(const QString &targetName);

} // namespace qelo::ui
