#pragma once

// How the lists of transcripts are read: a kind's transcripts in their order, and a search through them.

#include "store/StoreContext.h"

#include <QStringList>
#include <QVariantList>

namespace qelo::store::internal {

using namespace Qt::StringLiterals;

struct Filter
{
    QStringList conditions;
    QVariantList bindings;

    QString clause() const { return conditions.join(u" AND "_s); }
};

Filter kindFilter(const TranscriptQuery &query);
QString transcriptOrder(const TranscriptQuery &query);

} // namespace qelo::store::internal
