#pragma once

#include "store/StoreError.h"

#include <QString>

#include <optional>

namespace qelo::program {

// Tells the user why the program cannot start: on the error stream, and in a window they close when there is a
// screen to show it on (a desktop user never reads the error stream). Answers the exit status to end with.
int reportStartupFailure(const QString &errorStreamText, const QString &windowText);

// The window's texts for each reason.
QString storeFailureText(const store::StoreError &error);
QString instanceUnreachableText();
QString instanceFailureText(const QString &reason);

// What the program offers for a store it cannot read: to keep it under another name and start with a new one.
struct FreshStoreOffer
{
    QString question;
    QString detail; // what SQLite said
    QString asidePath;
};
// The offer for a store at `storePath` that failed to open so; none for failures a new store would not mend (a lock,
// a full disk, a folder that cannot be written, a newer version's store).
std::optional<FreshStoreOffer> freshStoreOffer(const store::StoreError &error, const QString &storePath);

// Asks the offer's question in a window when there is one to ask and a screen to ask it on, and on the user's yes
// moves the store aside (nothing is deleted). Answers whether it was moved, so that a new store can be opened. On
// the user's no the program's start-up failure is not shown again in a window.
bool offerFreshStore(const store::StoreError &error, const QString &storePath);

} // namespace qelo::program
