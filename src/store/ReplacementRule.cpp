/*
 * Implements the persisted fields of a find-and-replace rule on top of Record. The setters go
 * through update(), so a value equal to the present one neither marks the rule for saving nor
 * emits a signal.
 */
#include "store/ReplacementRule.h"

#include "store/Columns.h"

namespace qelo::store {

ReplacementRule::ReplacementRule()
    : Record(staticEntity)
{
}

ReplacementRule::ReplacementRule(const QString &find, const QString &replace)
    : ReplacementRule()
{
    setFind(find);
    setReplace(replace);
}

void ReplacementRule::setFind(const QString &value)
{
    if (update(m_find, value))
        emit findChanged();
}

void ReplacementRule::setReplace(const QString &value)
{
    if (update(m_replace, value))
        emit replaceChanged();
}

void ReplacementRule::setCaseSensitive(bool value)
{
    if (update(m_caseSensitive, value))
        emit caseSensitiveChanged();
}

void ReplacementRule::setEnabled(bool value)
{
    if (update(m_enabled, value))
        emit enabledChanged();
}

void ReplacementRule::setCreatedAt(const QDateTime &value)
{
    if (update(m_createdAt, value))
        emit createdAtChanged();
}

QVariantList ReplacementRule::columnValues() const
{
    using columns::value;
    return {value(m_find), value(m_replace), value(m_caseSensitive), value(m_enabled), value(m_createdAt)};
}

// Assigns the fields directly, so loading a row neither marks the rule as changed nor emits. The
// offsets must follow the order of columnValues(): with `first` = 1, find is read from column 1
// and createdAt from column 5.
void ReplacementRule::loadColumns(const QSqlQuery &query, int first)
{
    m_find = columns::text(query, first);
    m_replace = columns::text(query, first + 1);
    m_caseSensitive = columns::flag(query, first + 2);
    m_enabled = columns::flag(query, first + 3);
    m_createdAt = columns::date(query, first + 4);
}

} // namespace qelo::store
