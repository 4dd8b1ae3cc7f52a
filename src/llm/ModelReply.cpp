/*
 * Turns a model's raw reply into usable text, or falls back to what was sent.
 */
#include "llm/ModelReply.h"

#include "common/Graphemes.h"

#include <QRegularExpression>

#include <algorithm>

namespace qelo::llm {

QString cleanModelOutput(const QString &reply, const QString &input)
{
    // The lazy match ends at the first closing tag, so an unclosed block stays in the text.
    static const QRegularExpression reasoning(QStringLiteral("<think>[\\s\\S]*?</think>"));
    QString text = reply;
    const QRegularExpressionMatch block = reasoning.match(text);
    if (block.hasMatch())
        text.remove(block.capturedStart(), block.capturedLength());
    text.remove(QStringLiteral("<text>"));
    text.remove(QStringLiteral("</text>"));
    text = text.trimmed();
    // An input of 10 characters gives a limit of 40, so a reply of 39 passes and one of 40 does
    // not.
    const qsizetype limit = std::max<qsizetype>(3 * common::graphemeCount(input), 40);
    if (!text.isEmpty() && common::graphemeCount(text) < limit)
        return text;
    return input;
}

QString wrappedText(const QString &text)
{
    return QStringLiteral("<text>\n") + text + QStringLiteral("\n</text>");
}

} // namespace qelo::llm
