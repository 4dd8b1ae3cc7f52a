#pragma once

#include <QString>

namespace qelo::store {

// A failure of the store: what the user can act on, and the text of the log.
struct StoreError
{
    enum class Cause {
        other,
        damaged,     // SQLite says the file itself is damaged (SQLITE_CORRUPT, SQLITE_NOTADB, a failed quick check)
        notAStore,   // the file at the store's place is no store of this program
        newerSchema, // written by a newer version of the program
        busy,        // another program holds the store longer than the program waits (SQLITE_BUSY, SQLITE_LOCKED)
        full,        // the disk is full (SQLITE_FULL)
        readOnly,    // the file or its folder cannot be written (SQLITE_READONLY, SQLITE_PERM, permissions)
        unreachable, // the disk failed to read or write, or the file is gone (SQLITE_IOERR, SQLITE_CANTOPEN)
    };

    QString description; // for the log: SQLite's own text or the store's, in English
    Cause cause = Cause::other;

    bool isDamage() const { return cause == Cause::damaged; }
};

// What happened and what to do, in the interface language, as one sentence for the user; the description stays
// in the log.
QString userMessage(const StoreError &error);
// The same, after writing the description to the log as the failure to do `what` ("save the transcript").
QString userMessageLogged(const StoreError &error, const char *what);

} // namespace qelo::store
