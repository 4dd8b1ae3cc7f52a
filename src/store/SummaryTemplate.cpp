/*
 * Setters here emit their signal only when update() answers true, and the record travels to and
 * from the store as four columns. columnValues() and loadColumns() use the same order, so a column
 * added or moved must change in both.
 */
#include "store/SummaryTemplate.h"

#include "store/Columns.h"

namespace qelo::store {

SummaryTemplate::SummaryTemplate()
    : Record(staticEntity)
{
}

// createdAt is not a parameter: it keeps the time of construction from its initializer.
SummaryTemplate::SummaryTemplate(const QString &name, const QString &prompt, bool isBuiltIn)
    : SummaryTemplate()
{
    setName(name);
    setPrompt(prompt);
    setIsBuiltIn(isBuiltIn);
}

void SummaryTemplate::setName(const QString &value)
{
    if (update(m_name, value))
        emit nameChanged();
}

void SummaryTemplate::setPrompt(const QString &value)
{
    if (update(m_prompt, value))
        emit promptChanged();
}

void SummaryTemplate::setIsBuiltIn(bool value)
{
    if (update(m_isBuiltIn, value))
        emit isBuiltInChanged();
}

void SummaryTemplate::setCreatedAt(const QDateTime &value)
{
    if (update(m_createdAt, value))
        emit createdAtChanged();
}

QVariantList SummaryTemplate::columnValues() const
{
    using columns::value;
    return {value(m_name), value(m_prompt), value(m_isBuiltIn), value(m_createdAt)};
}

// Assigns the fields directly instead of through the setters, so loading a row emits no change
// signals.
void SummaryTemplate::loadColumns(const QSqlQuery &query, int first)
{
    m_name = columns::text(query, first);
    m_prompt = columns::text(query, first + 1);
    m_isBuiltIn = columns::flag(query, first + 2);
    m_createdAt = columns::date(query, first + 3);
}

} // namespace qelo::store
