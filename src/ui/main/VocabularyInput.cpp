/*
 * Turns typed vocabulary input into terms and answers small questions about term and rule fields.
 * Typed text is split at commas, trimmed, and then filtered against the terms already stored.
 */
#include "ui/main/VocabularyInput.h"

#include <QCoreApplication>

namespace qelo::ui {

namespace {

bool isSeparator(QChar c)
{
    return c == u',' || c == QChar(0xFF0C) || c == QChar(0x3001);
}

// Spaces, tabs and the other space separators; line breaks are kept.
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedOfSpaces(QStringView piece)
{
    qsizetype start = 0;
    qsizetype end = piece.size();
    while (start < end && isTrimmedSpace(piece.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(piece.at(end - 1)))
        --end;
    return piece.sliced(start, end - start).toString();
}

} // namespace

QStringList parseTermInput(const QString &input)
{
    QStringList pieces;
    qsizetype start = 0;
    // The loop goes one past the last character so that the end closes the final piece; testing
    // the size first keeps at() in range. "a, b,,c" gives a, b and c, the empty piece being
    // dropped.
    for (qsizetype i = 0; i <= input.size(); ++i) {
        if (i == input.size() || isSeparator(input.at(i))) {
            if (const QString piece = trimmedOfSpaces(QStringView(input).sliced(start, i - start)); !piece.isEmpty())
                pieces.append(piece);
            start = i + 1;
        }
    }
    return pieces;
}

QStringList newTerms(const QString &input, const QStringList &storedTerms)
{
    QStringList added;
    for (const QString &piece : parseTermInput(input)) {
        // Both comparisons are exact and case-sensitive: "Qt, qt, Qt" with "qt" stored adds a
        // single "Qt". Input order is kept.
        if (!storedTerms.contains(piece) && !added.contains(piece))
            added.append(piece);
    }
    return added;
}

bool canAddTerms(const QString &input)
{
    return !input.trimmed().isEmpty();
}

bool canAddRule(const QString &find)
{
    // The text is not trimmed, so a lone space counts as something to find.
    return !find.isEmpty();
}

QString replacementText(const QString &replace)
{
    return replace.isEmpty() ? QCoreApplication::translate("RuleRow", "（刪除）") : replace;
}

} // namespace qelo::ui
