#pragma once

#include <QString>

namespace qelo::speech {

// Removes every "<|…|>" token a speech model writes, then trims.
QString stripSpecialTokens(const QString &text);

} // namespace qelo::speech
