#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qelo::store {
class Transcript;
}

namespace qelo::ui {

// The text under a titled row's title: the whole text when the transcript has a title; otherwise its
// non-empty lines after the first (which is shown as the title), joined with single spaces.
QString rowSnippet(const store::Transcript &transcript);
// The facts line: [kind ·] date [· duration] [· application].
QString rowMetaLine(const store::Transcript &transcript, bool showKind, const QDateTime &now = QDateTime::currentDateTime(),
                    const QLocale &locale = QLocale());
// The time alone for a date of today; otherwise month, day and time, never the year or the weekday.
QString rowDateLabel(const QDateTime &date, const QDateTime &now = QDateTime::currentDateTime(),
                     const QLocale &locale = QLocale());

// Memos, files, meetings and subtitle projects draw their title; dictations (and unknown kinds) their text, and
// so does one whose text is its title, or an untitled one of one line, which would otherwise show a title over
// an empty line or over itself.
bool isTitledRow(const store::Transcript &transcript);

// The delete confirmation's title.
QString deleteConfirmationTitle(const store::Transcript &transcript);

} // namespace qelo::ui
