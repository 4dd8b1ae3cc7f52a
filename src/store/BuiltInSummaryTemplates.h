#pragma once

#include <QList>
#include <QString>

namespace qelo::store {

class StoreContext;

struct BuiltInSummaryTemplate
{
    QString name; // localized
    QString prompt;
};

// Meeting minutes, short key points and an interview digest, in this order.
QList<BuiltInSummaryTemplate> builtInSummaryTemplates();

// Inserts the built-in templates (marked isBuiltIn) and saves, unless the store already holds at least one
// built-in template. Never fails: a failed count seeds, a failed save is only logged.
void seedSummaryTemplates(StoreContext &context);

} // namespace qelo::store
