#pragma once

#include <QString>

namespace qelo::program {

// Tells the user why the program cannot start: on the error stream, and in a window they close when there is a
// screen to show it on (a desktop user never reads the error stream). Answers the exit status to end with.
int reportStartupFailure(const QString &errorStreamText, const QString &windowText);

// The window's texts for each reason.
QString storeFailureText(const QString &description);
QString instanceUnreachableText();
QString instanceFailureText(const QString &reason);

} // namespace qelo::program
