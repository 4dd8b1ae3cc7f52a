/*
 * Guesses a text's script from how many of its code points fall in the kana, Hangul and Han
 * ranges, testing for Korean, then Japanese, then Chinese.
 */
#include "common/ScriptKind.h"

#include <QList>

namespace qelo {

namespace {

bool inRange(char32_t c, char32_t low, char32_t high)
{
    return c >= low && c <= high;
}

bool isKana(char32_t c)
{
    return inRange(c, 0x3040, 0x30FF) || inRange(c, 0x31F0, 0x31FF) || inRange(c, 0xFF66, 0xFF9F);
}

bool isHangul(char32_t c)
{
    return inRange(c, 0x1100, 0x11FF) || inRange(c, 0x3130, 0x318F) || inRange(c, 0xAC00, 0xD7AF);
}

bool isCountedHan(char32_t c)
{
    return inRange(c, 0x3400, 0x4DBF) || inRange(c, 0x4E00, 0x9FFF);
}

} // namespace

ScriptKind detectScript(QStringView text, const std::optional<QString> &hint)
{
    if (hint == u"ja")
        return ScriptKind::japanese;
    if (hint == u"ko")
        return ScriptKind::korean;
    qsizetype kana = 0, hangul = 0, han = 0;
    for (char32_t c : text.toUcs4()) {
        if (isKana(c))
            ++kana;
        else if (isHangul(c))
            ++hangul;
        else if (isCountedHan(c))
            ++han;
    }
    // Hangul must make up at least half of the counted characters: 2 beside 2 Han is Korean, 2
    // beside 3 Han is not.
    if (hangul >= 1 && 2 * hangul >= han + hangul + kana)
        return ScriptKind::korean;
    // One kana in ten is enough: 1 with 9 Han is Japanese, 1 with 10 Han falls through to Chinese.
    if (kana >= 1 && 10 * kana >= kana + han)
        return ScriptKind::japanese;
    if (han >= 1)
        return ScriptKind::chinese;
    return ScriptKind::unknown;
}

} // namespace qelo
