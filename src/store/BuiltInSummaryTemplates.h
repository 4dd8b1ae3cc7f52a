#pragma once

#include <QList>
#include <QString>

namespace qelo::store {

class StoreContext;

struct BuiltInSummaryTemplate
{
    QString name; // localized
    QString prompt; // localized
};

// Meeting minutes, short key points and an interview digest, in this order, in the interface language.
QList<BuiltInSummaryTemplate> builtInSummaryTemplates();

// Inserts the built-in templates (marked isBuiltIn) and saves, unless the store already holds at least one
// built-in template. Never fails: a failed count seeds, a failed save is only logged. Built-in templates already
// there follow the interface language (see localizeBuiltInTemplates).
void seedSummaryTemplates(StoreContext &context);

// Writes the names and prompts of the built-in templates in the interface language where they still read as
// the program wrote them in any of its languages; a name or prompt the user changed stays as it is.
void localizeBuiltInTemplates(StoreContext &context);

// The name to show for a summary made with the template `name`: a built-in template's name in the interface
// language, any other name as it is.
QString summaryTemplateDisplayName(const QString &name);

} // namespace qelo::store
