/*
 * Derives what the recorder panel shows, and when its clock must change, from values passed in,
 * without touching widgets or reading the time itself. The phase leads: recording hides the
 * options and notice, finishing blocks the button, and failure adds its message. elapsedText() and
 * untilNextTick() take the same phase and `now`, so a caller can show the time and schedule the
 * next change from one reading.
 */
#include "ui/main/RecorderPanelState.h"

#include "common/TimeText.h"

#include <QCoreApplication>

namespace qelo::ui {

using Kind = RecorderPhase::Kind;

RecorderPanelState recorderPanelState(const RecorderPanelInputs &inputs)
{
    const bool recording = inputs.phase.kind == Kind::recording;
    const bool finishing = inputs.phase.kind == Kind::finishing;

    RecorderPanelState state;
    state.titleField = inputs.meeting && !recording;
    if (recording)
        state.statusSubtitle = QCoreApplication::translate("RecorderPanel", "再按一下完成");
    else if (finishing)
        state.statusSubtitle = QCoreApplication::translate("RecorderPanel", "處理錄音中");
    state.levelsAccent = recording;
    // The row reports a live level, so it needs a running meeting recording that includes the
    // computer's sound.
    state.systemAudioRow = inputs.meeting && recording && inputs.includeSystemAudio;
    state.options = !recording;
    state.systemAudioOption = inputs.meeting && !recording;
    state.systemAudioOptionEnabled = state.systemAudioOption && inputs.systemAudioAvailable;
    state.systemAudioChecked = inputs.includeSystemAudio && inputs.systemAudioAvailable;
    // The hint takes the place of an explanation for the greyed box, so it appears only where that
    // box is shown.
    state.systemAudioHint = state.systemAudioOption && !inputs.systemAudioAvailable;
    // A notice is held back during a recording and appears again afterwards if the inputs still
    // carry it.
    if (!recording)
        state.notice = inputs.notice;
    if (inputs.phase.kind == Kind::failed)
        state.failure = inputs.phase.message;
    // Recording and finishing exclude each other; idle and failed phases get the dot, so a failed
    // recording can be followed by a new one.
    state.glyph = finishing ? RecorderPanelState::Glyph::busy
                  : recording ? RecorderPanelState::Glyph::stop
                              : RecorderPanelState::Glyph::dot;
    // Readiness gates starting only: a running recording can always be stopped, even when the model has
    // been unloaded meanwhile, or the user could not end it.
    state.buttonEnabled = recording || (inputs.ready && !finishing);
    state.buttonTooltip = recording ? QCoreApplication::translate("RecordButton", "完成錄音")
                                    : QCoreApplication::translate("RecordButton", "開始錄音");
    state.modelHint = !inputs.ready;
    return state;
}

QString elapsedText(const RecorderPhase &phase, const QDateTime &now)
{
    if (phase.kind != Kind::recording)
        return QStringLiteral("0:00");
    return common::clockText(double(phase.since.msecsTo(now)) / 1000.0);
}

std::optional<std::chrono::milliseconds> untilNextTick(const RecorderPhase &phase, const QDateTime &now)
{
    if (phase.kind != Kind::recording)
        return std::nullopt;
    const qint64 elapsed = phase.since.msecsTo(now);
    // The start can lie ahead of `now` when the system clock is set back. The wait then lasts
    // until the start: 400 ms ahead gives 400.
    if (elapsed < 0)
        return std::chrono::milliseconds(-elapsed);
    // At 3250 ms elapsed the wait is 750; at exactly 3000 it is a full 1000. It is never zero, so
    // the timer cannot spin.
    return std::chrono::milliseconds(1000 - elapsed % 1000);
}

RecordAction recordAction(const RecorderPhase &phase)
{
    return phase.kind == Kind::recording ? RecordAction::stop : RecordAction::start;
}

QString systemAudioHintText()
{
    return QCoreApplication::translate("RecorderPanel", "錄製電腦聲音需要 PulseAudio 或 PipeWire 的輸出監聽來源");
}

QString modelHintText()
{
    return QCoreApplication::translate("RecorderPanel", "請先在設定下載語音模型");
}

QString translateOptionLabel(const QString &targetName)
{
    return QCoreApplication::translate("RecorderPanel", "同時翻譯成%1").arg(targetName);
}

} // namespace qelo::ui
