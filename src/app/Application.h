#pragma once

#include <QString>

class QCoreApplication;

namespace qelo::app {

inline constexpr auto applicationName = "QELO";

// Names the running application so that settings and data folders land under "QELO".
void identifyApplication(QCoreApplication &application);

// The source revision the program was built from; empty when the build could not read it.
QString buildIdentifier();
// The product's web site the build names; empty when it names none.
QString productWebsite();

} // namespace qelo::app
