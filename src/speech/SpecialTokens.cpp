/*
 * Cleans text with one static pattern; "<|a|>hi<|b|>" leaves "hi", as no match crosses an inner
 * bar.
 */
#include "speech/SpecialTokens.h"

#include <QRegularExpression>

namespace qelo::speech {

QString stripSpecialTokens(const QString &text)
{
    static const QRegularExpression token(QStringLiteral("<\\|[^|]*\\|>"));
    return QString(text).remove(token).trimmed();
}

} // namespace qelo::speech
