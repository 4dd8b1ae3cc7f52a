#pragma once

#include <QString>
#include <QStringList>

namespace qelo::subtitles {

// The user-perceived characters (grapheme clusters) of a text, in order.
QStringList characters(const QString &text);

// True for a character whose first scalar is white space (spaces, tabs, line breaks).
bool isWhitespaceCharacter(const QString &character);

// True for a character whose first scalar is in a Unicode punctuation category.
bool isPunctuationCharacter(const QString &character);

} // namespace qelo::subtitles
