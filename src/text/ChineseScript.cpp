/*
 * Rewrites Chinese text through three passes that share no state: script conversion, the choice
 * between 系 and 係, and full-width punctuation. Script conversion runs from a Han check to one
 * shared converter per script, and gives back its input when no conversion can be had. The other
 * two passes walk the grapheme clusters and settle each one by its direct neighbours in the input,
 * not in the result built so far.
 */
#include "text/ChineseScript.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"

#include <QRegularExpression>
#include <QStringView>

#include <opencc/opencc.h>

#include <mutex>

namespace qelo::text {

namespace {

bool inRange(char32_t c, char32_t low, char32_t high)
{
    return c >= low && c <= high;
}

// One OpenCC converter, opened on first use and kept (or remembered as missing) for the life of the process.
class Converter
{
public:
    explicit Converter(const char *config) : m_config(config) {}
    ~Converter()
    {
        if (m_handle != invalid())
            opencc_close(m_handle);
    }

    std::optional<QString> convert(const QString &text)
    {
        // Threads that arrive together wait here until one of them has set the handle. A failed
        // open also uses up the flag, so it is not tried again on later calls.
        std::call_once(m_opened, [this] { m_handle = opencc_open(m_config); });
        if (m_handle == invalid())
            return std::nullopt;
        const QByteArray utf8 = text.toUtf8();
        char *converted = opencc_convert_utf8(m_handle, utf8.constData(), size_t(utf8.size()));
        if (!converted)
            return std::nullopt;
        QString result = QString::fromUtf8(converted);
        // The buffer belongs to OpenCC and must go back through its own free function, after
        // fromUtf8 has copied the bytes.
        opencc_convert_utf8_free(converted);
        return result;
    }

private:
    // OpenCC reports a failed open with this value and not with null. It also marks a converter
    // that was never used, so the destructor closes only a handle that was really opened.
    static opencc_t invalid() { return reinterpret_cast<opencc_t>(-1); }

    const char *m_config;
    std::once_flag m_opened;
    opencc_t m_handle = invalid();
};

Converter &converterFor(llm::ChineseScript script)
{
    // All three objects are built on the first call, but that only stores the config name; the
    // dictionaries load at the first convert of each.
    static Converter hongKong("s2hk.json");
    static Converter taiwan("s2twp.json");
    static Converter simplified("t2s.json");
    switch (script) {
    case llm::ChineseScript::traditionalTW: return taiwan;
    case llm::ChineseScript::simplified: return simplified;
    default: return hongKong;
    }
}

QChar fullWidthMark(QStringView character)
{
    if (character.size() != 1)
        return {};
    switch (character[0].unicode()) {
    case u',': return QChar(0xFF0C);
    case u'.': return QChar(0x3002);
    case u'?': return QChar(0xFF1F);
    case u'!': return QChar(0xFF01);
    case u':': return QChar(0xFF1A);
    case u';': return QChar(0xFF1B);
    default: return {};
    }
}

// Characters with a Unicode numeric type: digits and other numbers, and the Han numerals Unihan gives a
// numeric value (三, 萬, 壹 …).
bool isNumeric(QStringView character)
{
    // Unicode classes these numerals as letters, so isNumber alone would miss them. The 0xFFFF
    // limit guards the narrowing cast: without it U+14E00 would be cut to U+4E00 (一) and pass as a
    // number.
    static const QString hanNumerals = QStringLiteral("〇零一二三四五六七八九十百千万萬亿億兆壹貳贰參叁肆伍陸陆柒捌玖拾佰仟兩两廿卅");
    const char32_t scalar = common::firstScalar(character);
    return QChar::isNumber(scalar) || (scalar <= 0xFFFF && hanNumerals.contains(QChar(char16_t(scalar))));
}

} // namespace

bool containsHan(QStringView text)
{
    // Going through UCS-4 joins surrogate pairs; single UTF-16 units could never fall in the
    // second range.
    for (char32_t c : text.toUcs4())
        if (inRange(c, 0x3400, 0x9FFF) || inRange(c, 0x20000, 0x2FA1F))
            return true;
    return false;
}

QString convertScript(const QString &text, llm::ChineseScript script)
{
    if (!containsHan(text))
        return text;
    return converterFor(llm::resolved(script)).convert(text).value_or(text);
}

QString fixCantoneseHai(const QString &text)
{
    static const QString prefixes = QStringLiteral("體派譜語科學星河直旁母父嫡水陽世院中文理工商醫法藝銀");
    static const QString suffixes = QStringLiteral("統列數譜主所");
    if (!text.contains(u'系'))
        return text;
    const QList<QStringView> characters = common::graphemeClusters(text);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QStringView character = characters[i];
        if (character != u"系") {
            result += character;
            continue;
        }
        // One matching neighbour is enough to keep 系. 系統 stays because 統 is a suffix, while in
        // 佢系學生 neither 佢 is a prefix nor 學 a suffix, so it becomes 佢係學生. The size test makes sure
        // that [0] is a whole character and not half of a surrogate pair.
        const bool keptByPrefix = i > 0 && characters[i - 1].size() == 1 && prefixes.contains(characters[i - 1][0]);
        const bool keptBySuffix = i + 1 < characters.size() && characters[i + 1].size() == 1
                                  && suffixes.contains(characters[i + 1][0]);
        result += (keptByPrefix || keptBySuffix) ? u'系' : u'係';
    }
    return result;
}

QString fullWidthPunctuation(const QString &text)
{
    static const QRegularExpression spacesAfterMark(QStringLiteral("([，。？！：；]) +"));
    const QList<QStringView> characters = common::graphemeClusters(text);
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QStringView character = characters[i];
        const QChar wide = fullWidthMark(character);
        if (wide.isNull() || i == 0) {
            result += character;
            continue;
        }
        // This matters for Han numerals: in 三.五 the point follows a CJK character and would become
        // 。 without the test. In 好.五 the left side is not numeric, so the point does change.
        const bool decimalPoint = character == u"." && i + 1 < characters.size() && isNumeric(characters[i - 1])
                                  && isNumeric(characters[i + 1]);
        if (!decimalPoint && common::isCJK(common::firstScalar(characters[i - 1])))
            result += wide;
        else
            result += character;
    }
    // Runs over the whole result, so it also closes gaps after marks that were full-width in the
    // input: "好, 我" becomes "好， 我" and then "好，我".
    result.replace(spacesAfterMark, QStringLiteral("\\1"));
    return result;
}

} // namespace qelo::text
