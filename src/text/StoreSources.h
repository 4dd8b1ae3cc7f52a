#pragma once

#include "text/Summarizer.h"
#include "text/TextProcessor.h"

#include <QList>
#include <QStringList>

namespace qelo::store {
class StoreContext;
class Transcript;
} // namespace qelo::store

// Plain values the text pipeline and the summarizer read, taken from the store on the main thread.
namespace qelo::text {

// The vocabulary terms in the store's order; a failed fetch gives none.
QStringList vocabularyTermsIn(store::StoreContext &context);
// The replacement rules in the store's order (the pipeline skips disabled ones); a failed fetch gives none.
QList<Replacement> replacementRulesIn(store::StoreContext &context);
// What the summarizer needs of a transcript, speaker names included.
SummarySource summarySourceOf(const store::Transcript &transcript);

} // namespace qelo::text
