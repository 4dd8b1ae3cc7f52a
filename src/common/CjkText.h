#pragma once

#include <QString>

namespace qelo::common {

// True for Chinese, Japanese and Korean ideographs, kana, CJK punctuation and full-width forms. Hangul is
// deliberately not included: Korean is spaced like Latin text.
bool isCJK(char32_t scalar);

// Joins two pieces of recognised text: trims spaces and tabs (not line breaks), then puts one space between
// them unless either side of the seam is CJK or the right piece opens with punctuation.
QString joinCueText(QStringView left, QStringView right);

// Tab or a Unicode space separator (U+3000 included); not a line break.
bool isSpaceOrTab(char32_t scalar);
inline bool isSpaceOrTab(QChar c)
{
    return isSpaceOrTab(char32_t(c.unicode()));
}
// A character (one grapheme) that is a single tab or space separator.
bool isSpaceOrTab(QStringView character);

// The text without spaces and tabs at either end; line breaks stay.
QString trimmedSpacesAndTabs(QStringView text);

// The letters (and combining marks) of `text`, in order.
QString lettersOnly(QStringView text);

// The CJK scalars of `text`, in order.
QString cjkOnly(QStringView text);

// The first and last Unicode scalar of `text` (U+0000 for an empty text), reading surrogate pairs whole.
char32_t firstScalar(QStringView text);
char32_t lastScalar(QStringView text);

} // namespace qelo::common
