#pragma once

#include <QString>

namespace qelo::llm {

// The one sanitiser and acceptance rule for model replies: drops the first reasoning block and the <text>
// tags, trims, and accepts the result only when it is not empty and shorter (in characters) than the larger of
// three times the sent text and 40; otherwise the sent text comes back.
QString cleanModelOutput(const QString &reply, const QString &input);

// The user prompt that carries one text: "<text>", the text and "</text>" on their own lines.
QString wrappedText(const QString &text);

} // namespace qelo::llm
