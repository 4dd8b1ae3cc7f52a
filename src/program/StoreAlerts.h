#pragma once

#include "design/AlertDialog.h"
#include "store/StoreError.h"

namespace qelo::program {

// What the program tells of its store while it runs.
QString storeDamageText(const QString &copyPath, const QString &storePath);
QString saveFailureText(const store::StoreError &error);
QString restoredChangesText(qsizetype count);

// A question about the store: its text, what SQLite said in small print, and two answers; the second accepts.
class StoreQuestionAlert : public design::AlertDialog
{
    Q_OBJECT

public:
    StoreQuestionAlert(const QString &title, const QString &text, const QString &detail, const QString &refuse,
                       const QString &accept, QWidget *parent = nullptr);
};

// Asks for a new store at the next start (the damaged one is moved aside then, never deleted) and starts the
// program again. Answers false when the program could not be started again; it then runs on as it was.
bool restartWithFreshStore(const QString &storePath);

} // namespace qelo::program
