#pragma once

#include "speech/LoadState.h"

namespace qelo::ui {

// The speech-model banner above the settings row.
enum class ModelBanner { none, loading, download };
ModelBanner modelBanner(const speech::LoadState &speechState);

} // namespace qelo::ui
