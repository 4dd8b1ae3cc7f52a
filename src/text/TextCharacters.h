#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Helpers for walking text by what a reader sees as one character (grapheme cluster).
namespace qelo::text {

// The grapheme clusters of `text`, in order, as views into it.
QList<QStringView> graphemeClusters(QStringView text);

// Tab or a Unicode space separator (U+3000 included); not a line break.
bool isBlank(char32_t scalar);
QString trimmedBlanks(QStringView text);

} // namespace qelo::text
