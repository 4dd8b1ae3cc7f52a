/*
 * Decides from plain values alone, without reading settings or services, whether the program is
 * busy and which capsule rows show.
 */
#include "ui/settings/GeneralRows.h"

namespace qelo::ui::settings {

bool generalIsBusy(RecorderPhase memo, RecorderPhase meeting, DictationPhase dictation)
{
    return memo == RecorderPhase::recording || meeting == RecorderPhase::recording
           || dictation != DictationPhase::idle;
}

CapsuleRows capsuleRows(bool floatingAlwaysVisible, bool showIndicator, bool hasSavedPosition)
{
    // A saved position brings the reset button only while the capsule is always visible.
    return {.resetButton = floatingAlwaysVisible && hasSavedPosition,
            .styleRow = floatingAlwaysVisible || showIndicator};
}

} // namespace qelo::ui::settings
