/*
 * Strips bracketed annotations and stock phrases from recognised text, then shortens runaway
 * repeats. Repeats are found on a list of grapheme clusters, so cutting a run never splits a
 * visible character. Removal comes first because it can bring separated copies together into one
 * run.
 */
#include "speech/TranscriptCleaner.h"

#include "common/Graphemes.h"

#include <QRegularExpression>
#include <QStringList>

namespace qelo::speech {

namespace {

const QStringList &hallucinatedPhrases()
{
    static const QStringList phrases = {
        QStringLiteral("字幕由Amara.org社群提供"),
        QStringLiteral("字幕由 Amara.org 社群提供"),
        QStringLiteral("請不吝點贊"),
        QStringLiteral("訂閱 轉發 打賞"),
        QStringLiteral("明鏡與點點欄目"),
        QStringLiteral("感謝觀看"),
        QStringLiteral("謝謝觀看"),
        QStringLiteral("多謝收睇"),
        QStringLiteral("请不吝点赞"),
        QStringLiteral("订阅 转发 打赏"),
        QStringLiteral("字幕志愿者"),
        QStringLiteral("Thanks for watching"),
        QStringLiteral("Thank you for watching"),
        QStringLiteral("Subtitles by the Amara.org community"),
        QStringLiteral("ご視聴ありがとうございました"),
    };
    return phrases;
}

struct Character
{
    QString text;
    // Used only for comparing, so composed and decomposed forms of a letter match; the output is
    // built from the untouched text.
    QString canonical;
};

QList<Character> charactersOf(const QString &text)
{
    QList<Character> characters;
    for (const QString &piece : common::graphemeClusterTexts(text))
        characters.append({piece, piece.normalized(QString::NormalizationForm_C)});
    return characters;
}

bool sameUnit(const QList<Character> &chars, qsizetype a, qsizetype b, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (chars[a + i].canonical != chars[b + i].canonical)
            return false;
    }
    return true;
}

bool isBlankUnit(const QList<Character> &chars, qsizetype at, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (!chars[at + i].text.trimmed().isEmpty())
            return false;
    }
    return true;
}

// One pass over the text for one unit length; true when something was deleted.
bool collapsePass(QList<Character> &chars, qsizetype length, int runLimit, int keptCopies)
{
    bool deleted = false;
    // The bound needs room for one copy more than the limit and is read again each round, since
    // deletions shrink the list.
    for (qsizetype p = 0; p + (runLimit + 1) * length <= chars.size(); ++p) {
        qsizetype copies = 1;
        while (p + (copies + 1) * length <= chars.size() && sameUnit(chars, p, p + copies * length, length))
            ++copies;
        if (copies > runLimit && !isBlankUnit(chars, p, length)) {
            // With a limit of 6 and 2 kept, nine copies of one character lose seven, starting
            // after the second. keptCopies must not exceed runLimit, or the count could turn
            // negative.
            chars.remove(p + keptCopies * length, (copies - keptCopies) * length);
            deleted = true;
        }
    }
    return deleted;
}

} // namespace

QString collapseRepeats(const QString &text, int runLimit, int keptCopies)
{
    QList<Character> chars = charactersOf(text);
    // Short units go first, so a run of one character is cut as such before it can pass for
    // repeated pairs.
    for (qsizetype length = 1; length <= 8; ++length) {
        if (chars.size() < (runLimit + 1) * length)
            continue;
        // A deletion can join its neighbours into a new run, so passes repeat until one deletes
        // nothing.
        while (collapsePass(chars, length, runLimit, keptCopies)) {
        }
    }
    QString result;
    for (const Character &c : std::as_const(chars))
        result += c.text;
    return result.trimmed();
}

QString cleanTranscription(const QString &text)
{
    // The bracket kinds need not match, and more than 24 characters inside keep the text.
    static const QRegularExpression annotation(QStringLiteral("[\\[\\(（【][^\\]\\)）】]{0,24}[\\]\\)）】]"));
    QString result = text;
    result.remove(annotation);
    for (const QString &phrase : hallucinatedPhrases())
        result.remove(phrase, Qt::CaseInsensitive);
    // Six copies in a row stay as they are; seven become two.
    return collapseRepeats(result, 6, 2);
}

} // namespace qelo::speech
