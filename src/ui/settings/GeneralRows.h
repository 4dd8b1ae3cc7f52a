#pragma once

#include "ui/settings/ServiceLinks.h"

// The General page's rows that depend on what the program is doing and on other settings.
namespace qelo::ui::settings {

// While recording a memo or a meeting, or while a dictation is anywhere but idle, the program is not relaunched.
bool generalIsBusy(RecorderPhase memo, RecorderPhase meeting, DictationPhase dictation);

struct CapsuleRows
{
    bool resetButton = false; // "重設位置"
    bool styleRow = false;    // "膠囊樣式"
    friend bool operator==(const CapsuleRows &, const CapsuleRows &) = default;
};
CapsuleRows capsuleRows(bool floatingAlwaysVisible, bool showIndicator, bool hasSavedPosition);

} // namespace qelo::ui::settings
