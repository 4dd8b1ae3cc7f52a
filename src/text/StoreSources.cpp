/*
 * Copies store records into plain lists and structs, so that the callers can go on without the
 * records or the context. Record pointers are read only inside these functions and never leave
 * them.
 */
#include "text/StoreSources.h"

#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"

namespace qelo::text {

QStringList vocabularyTermsIn(store::StoreContext &context)
{
    QStringList terms;
    if (const auto records = context.vocabularyTerms())
        for (const store::VocabularyTerm *record : *records)
            terms.append(record->term());
    return terms;
}

QList<Replacement> replacementRulesIn(store::StoreContext &context)
{
    QList<Replacement> rules;
    if (const auto records = context.replacementRules())
        for (const store::ReplacementRule *record : *records)
            rules.append({record->find(), record->replace(), record->caseSensitive(), record->enabled()});
    return rules;
}

SummarySource summarySourceOf(const store::Transcript &transcript)
{
    // The values are given by position and must follow the field order of SummarySource; the last
    // one is filled below.
    SummarySource source{transcript.segments(), transcript.text(), transcript.detectedLanguage(), {}};
    // The labels are worked out now, so the source can travel to a worker thread without the record.
    QMap<QString, QString> labels;
    for (const store::TranscriptSegment &segment : source.segments)
        if (segment.speaker && !labels.contains(*segment.speaker))
            labels.insert(*segment.speaker, transcript.speakerName(*segment.speaker));
    // The map is captured by value, so the function owns its names. An id without a label comes
    // back as itself.
    source.speakerName = [labels](const QString &id) { return labels.value(id, id); };
    return source;
}

} // namespace qelo::text
