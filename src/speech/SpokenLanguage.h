#pragma once

namespace qelo::speech {

// The language spoken to the recognizer; `automatic` lets the recognizer detect it.
enum class SpokenLanguage { automatic, cantonese, mandarin, english, japanese, korean };

} // namespace qelo::speech
