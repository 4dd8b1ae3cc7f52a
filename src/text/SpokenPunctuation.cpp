/*
 * Replaces spoken command words with marks or line breaks, using one pattern built from the
 * command table. applySpokenCommands walks the matches from left to right: it copies the text in
 * between, lets isLiteralMention rule out words that are only talked about, picks the Latin or
 * Chinese form from the neighbours, and writes the symbol. Left context is read from the output
 * built so far, right context from the untouched input. A pending capitalization request travels
 * from piece to piece until some visible character uses it up. The table and the pattern are built
 * once and then only read.
 */
#include "text/SpokenPunctuation.h"

#include "common/CjkText.h"
#include "common/Graphemes.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace qelo::text {

namespace {

using Options = QRegularExpression::PatternOption;

// Lookup form of a command word: lower case with white space removed. The pattern accepts any run
// of white space inside an English command, so "Full   Stop" and "full stop" must both end up as
// "fullstop". Filling the table and looking up in it both have to go through here.
QString key(const QString &word)
{
    QString result;
    for (QChar c : word.toLower())
        if (!c.isSpace())
            result += c;
    return result;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

struct Tables
{
    // The pointers lead into the static list of spokenCommandTable, which is never changed after
    // it is built, so they stay valid.
    QHash<QString, const SpokenCommand *> commandsByWord;
    QRegularExpression commandPattern;
    QSet<QChar> mentionMarkers;
    QStringList mentionPrefixes;
    QSet<QString> mentionWords;
};

const Tables &tables()
{
    static const Tables instance = [] {
        Tables t;
        QList<QString> words;
        for (const SpokenCommand &command : spokenCommandTable())
            for (const QString &word : command.words) {
                t.commandsByWord.insert(key(word), &command);
                words.append(word);
            }
        // Alternation takes the first alternative that fits, so longer words go first; otherwise a
        // command that begins another one would hide it.
        std::stable_sort(words.begin(), words.end(),
                         [](const QString &a, const QString &b) { return common::graphemeCount(a) > common::graphemeCount(b); });
        QStringList alternatives;
        for (const QString &word : words) {
            // English commands need word boundaries, or "comma" would be found inside "command".
            // Chinese is written without spaces between words, so its commands match anywhere.
            if (!isAscii(word)) {
                alternatives.append(QRegularExpression::escape(word));
                continue;
            }
            QStringList pieces;
            for (const QString &piece : word.split(u' ', Qt::SkipEmptyParts))
                pieces.append(QRegularExpression::escape(piece));
            alternatives.append(QStringLiteral("\\b") + pieces.join(QStringLiteral("\\s+")) + QStringLiteral("\\b"));
        }
        // The marks and blanks around a command are taken into the match, as groups 1 and 3, so
        // that the caller can drop or keep them. Line breaks are not in the set and are never
        // swallowed. Between two commands in a row the separators go to the trail of the first,
        // and the second has an empty lead. An alternative with a capturing group of its own would
        // shift the group numbers.
        const QString separators = QStringLiteral("[ \\t\\x{3000},，.。!！?？;；:：、]*");
        t.commandPattern = QRegularExpression(QStringLiteral("(") + separators + QStringLiteral(")(")
                                                  + alternatives.join(u'|') + QStringLiteral(")(") + separators
                                                  + QStringLiteral(")"),
                                              Options::CaseInsensitiveOption | Options::UseUnicodePropertiesOption);
        Q_ASSERT(t.commandPattern.isValid());
        for (QChar c : QStringLiteral("講讲說说叫讀读念唸寫写有個个用加打入啲些同和與与或定"))
            t.mentionMarkers.insert(c);
        t.mentionPrefixes = {QStringLiteral("嘅"), QStringLiteral("的"), QStringLiteral("之"), QStringLiteral("時候"),
                             QStringLiteral("时候"), QStringLiteral("定"), QStringLiteral("或"), QStringLiteral("和"),
                             QStringLiteral("與"), QStringLiteral("与"), QStringLiteral("同")};
        for (const char *word : {"a", "the", "this", "that", "no", "one", "said", "say", "says", "add", "use", "type",
                                 "with", "of", "word"})
            t.mentionWords.insert(QString::fromLatin1(word));
        return t;
    }();
    return instance;
}

// The last character of `text` that is not white space, as a view; empty when there is none.
QStringView lastVisibleCharacter(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    if (end == 0)
        return {};
    return common::graphemeClusters(text.first(end)).constLast();
}

// Line breaks are left in place, so a mark spoken after a new line does not jump back to the line
// before.
QString withoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == QChar(0x3000)))
        --end;
    return text.left(end);
}

// There is no letter test: whatever isCJK rejects counts as Latin.
bool isLatinNeighbour(QStringView character)
{
    return !common::isCJK(common::firstScalar(character));
}

bool holdsOnlyWhiteSpace(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// With no neighbours the language of the command decides, and with one neighbour that neighbour
// does. With two, an English command needs one Latin side and a Chinese command needs both.
// Between "OK" and 我, "comma" therefore gives "," but 逗號 gives "，".
bool chooseLatin(const QString &word, QStringView previous, QStringView next)
{
    const bool asciiWord = isAscii(word);
    if (previous.isEmpty() && next.isEmpty())
        return asciiWord;
    if (next.isEmpty())
        return isLatinNeighbour(previous);
    if (previous.isEmpty())
        return isLatinNeighbour(next);
    if (asciiWord)
        return isLatinNeighbour(previous) || isLatinNeighbour(next);
    return isLatinNeighbour(previous) && isLatinNeighbour(next);
}

} // namespace

// Each entry holds the spoken words, the Chinese form, the Latin form and the kind. Words must
// stay distinct after key(), because a later duplicate would replace the earlier one in the
// lookup.
const QList<SpokenCommand> &spokenCommandTable()
{
    static const QList<SpokenCommand> table = {
        {{"逗號", "逗号", "逗點", "逗点", "comma"}, "，", ",", SpokenCommandKind::mark},
        {{"句號", "句号", "句點", "句点", "full stop"}, "。", ".", SpokenCommandKind::mark},
        {{"問號", "问号", "question mark"}, "？", "?", SpokenCommandKind::mark},
        {{"感嘆號", "感叹号", "感歎號", "驚嘆號", "惊叹号", "驚歎號", "exclamation mark", "exclamation point"},
         "！", "!", SpokenCommandKind::mark},
        {{"冒號", "冒号"}, "：", ":", SpokenCommandKind::mark},
        {{"分號", "分号", "semicolon"}, "；", ";", SpokenCommandKind::mark},
        {{"頓號", "顿号"}, "、", ",", SpokenCommandKind::mark},
        {{"省略號", "省略号"}, "……", "...", SpokenCommandKind::mark},
        {{"開引號", "开引号", "上引號", "上引号"}, "「", "\"", SpokenCommandKind::open},
        {{"閂引號", "闩引号", "關引號", "关引号", "收引號", "收引号", "下引號", "下引号"}, "」", "\"", SpokenCommandKind::close},
        {{"開括號", "开括号", "左括號", "左括号"}, "（", "(", SpokenCommandKind::open},
        {{"閂括號", "闩括号", "關括號", "关括号", "收括號", "收括号", "右括號", "右括号"}, "）", ")", SpokenCommandKind::close},
        {{"新段落", "另起一段", "new paragraph"}, "\n\n", "\n\n", SpokenCommandKind::newline},
        {{"換行", "换行", "新一行", "new line"}, "\n", "\n", SpokenCommandKind::newline},
    };
    return table;
}

bool isLiteralMention(const QString &word, bool leadHasMark, const QString &before, const QString &after)
{
    // A mark before the word shows a pause, which points to a command whatever the words around it
    // are.
    if (leadHasMark)
        return false;
    const Tables &t = tables();
    if (!isAscii(word)) {
        const QStringView previous = lastVisibleCharacter(before);
        // The character just before is tested first, so 講逗號 is settled without looking at what
        // follows.
        if (previous.size() == 1 && t.mentionMarkers.contains(previous[0]))
            return true;
        // Must come before the prefix test, because 同埋 begins with the prefix 同. 逗號同埋 is carried
        // out as a command, while 逗號同句號 is a mention.
        if (after.startsWith(u"同埋"))
            return false;
        return std::any_of(t.mentionPrefixes.begin(), t.mentionPrefixes.end(),
                           [&](const QString &prefix) { return after.startsWith(prefix); });
    }
    // For an English command only the last run of letters before it counts: "the word comma" ends
    // in "word", which is in the list.
    QStringList pieces;
    QString current;
    for (QChar c : before) {
        if (c.isLetter()) {
            current += c;
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return !pieces.isEmpty() && t.mentionWords.contains(pieces.last().toLower());
}

QString fixCapitalization(const QString &piece, std::optional<bool> &capitalizeNext)
{
    if (!capitalizeNext)
        return piece;
    qsizetype first = 0;
    while (first < piece.size() && piece[first].isSpace())
        ++first;
    // A piece of white space alone leaves the request pending for the next piece.
    if (first == piece.size())
        return piece;
    const bool capital = *capitalizeNext;
    // Cleared before the letter test, so a digit or a Han character uses up the request too and a
    // later word is not changed by it.
    capitalizeNext.reset();
    if (!isAsciiLetter(piece[first].unicode()))
        return piece;
    qsizetype end = first;
    while (end < piece.size() && (piece[end].isLetter() || piece[end] == u'\''))
        ++end;
    const QStringView word = QStringView(piece).sliced(first, end - first);
    QString result = piece;
    if (capital)
        result[first] = piece[first].toUpper();
    else if (word != u"I" && !word.startsWith(u"I'"))
        result[first] = piece[first].toLower();
    return result;
}

QString stripPunctuation(const QString &text, bool trim)
{
    static const auto options = Options::UseUnicodePropertiesOption;
    static const QRegularExpression wideBetweenLatin(
        QStringLiteral("(?<=[A-Za-z0-9])[，。！？；：、…]+(?=[A-Za-z0-9])"), options);
    static const QRegularExpression wideMarks(QStringLiteral("[，。！？；：、…]+"), options);
    static const QRegularExpression asciiBeforeGap(QStringLiteral("[,.!?;:]+(?=\\s|$|\\p{Han})"), options);
    static const QRegularExpression asciiAfterHan(QStringLiteral("(?<=\\p{Han})[,.!?;:]+"), options);
    static const QRegularExpression doubleSpaces(QStringLiteral(" {2,}"), options);
    QString result = text;
    // Must run before wideMarks, which leaves no gap: "OK，go" becomes "OK go" here, and would
    // become "OKgo" otherwise.
    result.replace(wideBetweenLatin, QStringLiteral(" "));
    result.replace(wideMarks, QString());
    // An ASCII mark goes only before white space, Han or the end, so the point in "3.14" stays.
    // The next step also removes marks right after Han, whatever follows them.
    result.replace(asciiBeforeGap, QString());
    result.replace(asciiAfterHan, QString());
    result.replace(doubleSpaces, QStringLiteral(" "));
    return trim ? common::trimmedSpacesAndTabs(result) : result;
}

QString applySpokenCommands(const QString &text, bool keep)
{
    const Tables &t = tables();
    QString output;
    std::optional<bool> capitalizeNext;
    qsizetype position = 0;
    // Untrimmed, because blanks at the edges of a piece may still separate words once the pieces
    // are joined.
    const auto appendPiece = [&](const QString &piece) {
        output += fixCapitalization(keep ? piece : stripPunctuation(piece, false), capitalizeNext);
    };

    auto matches = t.commandPattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        appendPiece(text.mid(position, match.capturedStart() - position));
        position = match.capturedEnd();

        const QString lead = match.captured(1);
        const QString word = match.captured(2);
        const QString trail = match.captured(3);
        const QStringView rest = QStringView(text).sliced(position);
        // At most three characters, enough for the longest prefix and for 同埋. A mark in the trail
        // leaves this empty, so the words beyond that mark cannot turn the command into a mention.
        const QString after = holdsOnlyWhiteSpace(trail) ? common::graphemePrefix(rest.toString(), 3) : QString();
        const bool leadHasMark = !holdsOnlyWhiteSpace(lead);

        const SpokenCommand *command = t.commandsByWord.value(key(word));
        if (!command || isLiteralMention(word, leadHasMark, output, after)) {
            // The whole match goes back as ordinary text, separators included, so it is stripped
            // and capitalized like any other piece.
            appendPiece(match.captured(0));
            continue;
        }

        // These stay empty when the recognizer's punctuation is dropped. The mark kind uses
        // neither, as the spoken mark takes the place of the recognizer's.
        const QString keptLead = keep ? common::trimmedSpacesAndTabs(lead) : QString();
        const QString keptTrail = keep ? common::trimmedSpacesAndTabs(trail) : QString();
        // Only the start of the next character is ever read, so splitting eight units saves
        // walking the whole rest of the text at each match.
        const QList<QStringView> following = rest.isEmpty() ? QList<QStringView>() : common::graphemeClusters(rest.first(
                                                 std::min<qsizetype>(rest.size(), 8)));
        const QStringView next = following.isEmpty() ? QStringView() : following.first();
        // This view points into output, so it has to be used before output is assigned below.
        const QStringView previous = lastVisibleCharacter(output);
        const bool latin = chooseLatin(word, previous, next);
        const QString &symbol = latin ? command->latin : command->cjk;
        const char32_t nextScalar = next.isEmpty() ? 0 : common::firstScalar(next);
        // The match has swallowed the blank after the command, so a Latin mark needs one put back.
        // "hello comma world" gives "hello", then ",", then this space, then "world".
        const QString spacer = latin && (isAsciiLetter(nextScalar) || isAsciiDigit(nextScalar)) ? QStringLiteral(" ")
                                                                                                : QString();
        const QString trimmedOutput = withoutTrailingBlanks(output);

        switch (command->kind) {
        case SpokenCommandKind::mark:
            output = trimmedOutput + symbol + spacer;
            if (latin) {
                if (symbol == u"." || symbol == u"?" || symbol == u"!")
                    capitalizeNext = true;
                else if (std::any_of(trail.begin(), trail.end(),
                                     [](QChar c) { return QStringLiteral(".?!。？！").contains(c); }))
                    capitalizeNext = false;
            }
            break;
        case SpokenCommandKind::open: {
            // The blanks before the command went with the match, so a Latin opening mark gets a
            // space of its own, except at the very start or after white space such as a line
            // break.
            const bool gap = latin && !output.isEmpty() && !output.back().isSpace();
            output = trimmedOutput + keptLead + (gap ? QStringLiteral(" ") : QString()) + symbol;
            break;
        }
        case SpokenCommandKind::close:
            output = trimmedOutput + symbol + keptTrail + spacer;
            break;
        case SpokenCommandKind::newline:
            output = trimmedOutput + keptLead + symbol;
            // A new line starts a sentence for an English word even when the character before the
            // command was Chinese.
            if (latin || isAsciiLetter(nextScalar))
                capitalizeNext = true;
            break;
        }
    }
    // The text after the last command. Without any match this is the whole input, so stripping
    // still happens.
    appendPiece(text.mid(position));
    return output;
}

} // namespace qelo::text
