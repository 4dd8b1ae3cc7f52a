#pragma once

#include <QString>

class QCoreApplication;

namespace qelo::app {

inline constexpr auto applicationName = "QELO";

// Names the running application so that settings and data folders land under "QELO".
void identifyApplication(QCoreApplication &application);

} // namespace qelo::app
