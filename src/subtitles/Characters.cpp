/*
 * Splits text into grapheme clusters and classifies a cluster by its first scalar alone, so
 * combining marks after it do not count; an empty string belongs to neither class.
 */
#include "subtitles/Characters.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"


namespace qelo::subtitles {

QStringList characters(const QString &text)
{
    return common::graphemeClusterTexts(text);
}

bool isWhitespaceCharacter(const QString &character)
{
    return !character.isEmpty() && QChar::isSpace(common::firstScalar(character));
}

bool isPunctuationCharacter(const QString &character)
{
    if (character.isEmpty())
        return false;
    return QChar::isPunct(common::firstScalar(character));
}

} // namespace qelo::subtitles
