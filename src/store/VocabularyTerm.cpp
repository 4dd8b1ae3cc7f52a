/*
 * Each setter passes its value to the inherited update() and emits the change signal only when
 * that returns true, while loadColumns fills the fields directly and emits nothing itself.
 */
#include "store/VocabularyTerm.h"

#include "store/Columns.h"

namespace qelo::store {

VocabularyTerm::VocabularyTerm()
    : Record(staticEntity)
{
}

VocabularyTerm::VocabularyTerm(const QString &term)
    : VocabularyTerm()
{
    setTerm(term);
}

void VocabularyTerm::setTerm(const QString &value)
{
    if (update(m_term, value))
        emit termChanged();
}

void VocabularyTerm::setCreatedAt(const QDateTime &value)
{
    if (update(m_createdAt, value))
        emit createdAtChanged();
}

QVariantList VocabularyTerm::columnValues() const
{
    // Term first, then creation time: loadColumns reads them back by position in this order.
    return {columns::value(m_term), columns::value(m_createdAt)};
}

void VocabularyTerm::loadColumns(const QSqlQuery &query, int first)
{
    m_term = columns::text(query, first);
    m_createdAt = columns::date(query, first + 1);
}

} // namespace qelo::store
