#include "subtitles/Characters.h"

#include "common/CjkText.h"

#include <QTextBoundaryFinder>

namespace qelo::subtitles {

QStringList characters(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (finder.toNextBoundary() >= 0) {
        out.append(text.sliced(from, finder.position() - from));
        from = finder.position();
    }
    return out;
}

bool isWhitespaceCharacter(const QString &character)
{
    return !character.isEmpty() && QChar::isSpace(firstScalar(character));
}

bool isPunctuationCharacter(const QString &character)
{
    if (character.isEmpty())
        return false;
    return QChar::isPunct(firstScalar(character));
}

} // namespace qelo::subtitles
