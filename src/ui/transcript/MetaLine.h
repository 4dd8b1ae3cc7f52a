#pragma once

#include "store/Transcript.h"

#include <QLocale>
#include <QString>

// The line under a transcript's title.
namespace qelo::ui {

// "kind · date time · length · application": the length only when above zero, the application only when set.
QString metaLine(const store::Transcript &transcript, const QLocale &locale = QLocale());
// The locale's abbreviated date pattern: the month's short name, no weekday.
QString abbreviatedDateFormat(const QLocale &locale);

} // namespace qelo::ui
