/*
 * Ties a record's edits and destruction to its context; while it has none, neither is reported.
 */
#include "store/Record.h"

#include "store/StoreContext.h"

namespace qelo::store {

Record::Record(Entity entity)
    : m_entity(entity)
{
}

Record::~Record()
{
    if (m_context)
        m_context->forget(this);
}

void Record::markChanged()
{
    if (m_context)
        m_context->noteChanged(this);
}

} // namespace qelo::store
