#pragma once

#include <QStringList>

namespace qelo::ui {

// The pieces of the term field: split at "," "，" and "、", each trimmed of spaces and tabs (line breaks
// stay), empty pieces dropped, in input order.
QStringList parseTermInput(const QString &input);
// The pieces to store as new terms: those not yet stored (exact comparison) and not already taken from
// earlier in the same input.
QStringList newTerms(const QString &input, const QStringList &storedTerms);

// Whether "加入" may be pressed for the terms (something besides whitespace) and for a rule (a find text,
// spaces included).
bool canAddTerms(const QString &input);
bool canAddRule(const QString &find);

// The replacement as a rule row shows it: "（刪除）" for a rule that removes what it finds.
QString replacementText(const QString &replace);

} // namespace qelo::ui
