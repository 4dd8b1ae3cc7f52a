/*
 * Classifies Unicode scalars and uses the result to trim, join and filter text. Joining trims both
 * pieces and then looks only at the scalars on either side of the seam. There and in the filters,
 * surrogate pairs are read as one scalar, because the last CJK range lies above U+FFFF.
 */
#include "common/CjkText.h"

#include <QList>

#include <array>
#include <utility>

namespace qelo::common {

namespace {

// Both ends of a range are inclusive.
constexpr std::array<std::pair<char32_t, char32_t>, 7> cjkRanges{{
    {0x3000, 0x303F},   // symbols and punctuation
    {0x3040, 0x30FF},   // hiragana and katakana
    {0x3400, 0x4DBF},   // extension A
    {0x4E00, 0x9FFF},   // unified ideographs
    {0xF900, 0xFAFF},   // compatibility ideographs
    {0xFF00, 0xFFEF},   // half-width and full-width forms
    {0x20000, 0x2FA1F}, // supplementary ideographs
}};

bool isPunctuation(char32_t scalar)
{
    switch (QChar::category(scalar)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool isLetterOrMark(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isMark(scalar);
}

// Testing single UTF-16 units is enough, as no space separator lies above U+FFFF. The result is a
// view, valid only as long as the caller's text.
QStringView trimmedSpaces(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin].unicode()))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

template <typename Keep>
QString filteredScalars(QStringView text, Keep keep)
{
    QString result;
    for (const char32_t scalar : text.toUcs4()) {
        if (keep(scalar))
            result.append(QChar::fromUcs4(scalar));
    }
    return result;
}

} // namespace

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return U'\0';
    // An unpaired surrogate does not match and is returned below as its bare unit value.
    if (text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

char32_t lastScalar(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return U'\0';
    if (n >= 2 && text[n - 2].isHighSurrogate() && text[n - 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

bool isSpaceOrTab(char32_t scalar)
{
    // Tab is a control character, not a space separator, so it has to be named here; line breaks
    // fail both tests.
    if (scalar < 0x80)
        return scalar == U' ' || scalar == U'\t';
    return QChar::category(scalar) == QChar::Separator_Space;
}

bool isSpaceOrTab(QStringView character)
{
    return character.size() == 1 && isSpaceOrTab(character.front());
}

QString trimmedSpacesAndTabs(QStringView text)
{
    return trimmedSpaces(text).toString();
}

bool isCJK(char32_t scalar)
{
    for (const auto &[first, last] : cjkRanges) {
        if (scalar >= first && scalar <= last)
            return true;
    }
    return false;
}

QString joinCueText(QStringView left, QStringView right)
{
    const QStringView l = trimmedSpaces(left);
    const QStringView r = trimmedSpaces(right);
    // With one side empty there is no seam, so the other is returned trimmed, without a separator.
    if (l.isEmpty())
        return r.toString();
    if (r.isEmpty())
        return l.toString();
    const char32_t seamLeft = lastScalar(l);
    const char32_t seamRight = firstScalar(r);
    // "hello" and "world" give "hello world", "hello" and ", yes" give "hello, yes", and "你好" and
    // "world" give "你好world". Punctuation counts only on the right: "yes," and "but" still get a
    // space.
    if (isCJK(seamLeft) || isCJK(seamRight) || isPunctuation(seamRight))
        return l.toString() + r;
    return l.toString() + u' ' + r;
}

QString lettersOnly(QStringView text)
{
    return filteredScalars(text, isLetterOrMark);
}

QString cjkOnly(QStringView text)
{
    return filteredScalars(text, isCJK);
}

} // namespace qelo::common
