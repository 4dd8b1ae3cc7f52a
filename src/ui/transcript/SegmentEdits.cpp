/*
 * Applies edits to a transcript object in memory: the editing functions copy a collection out,
 * change it and set it back, and a segment edit also rebuilds the joined text from the segments.
 */
#include "ui/transcript/SegmentEdits.h"

#include "common/CjkText.h"

#include <algorithm>

namespace qelo::ui {

using namespace Qt::StringLiterals;

using store::Transcript;
using store::TranscriptKind;
using store::TranscriptSegment;

QMap<QString, QString> speakerNameMap(const Transcript &transcript)
{
    QMap<QString, QString> names;
    for (const QString &id : transcript.speakerIDs())
        names.insert(id, transcript.speakerName(id));
    return names;
}

void applySegmentEdit(Transcript &transcript, const QUuid &segmentId, const std::optional<QString> &text,
                      const std::optional<QString> &translation)
{
    QList<TranscriptSegment> segments = transcript.segments();
    const auto found = std::ranges::find(segments, segmentId, &TranscriptSegment::id);
    // An unknown id leaves the transcript untouched.
    if (found == segments.end())
        return;
    if (text) {
        found->text = *text;
        found->words.reset();
    }
    if (translation)
        found->translation = *translation;
    transcript.setSegments(segments);
    QStringList texts;
    QStringList translations;
    for (const TranscriptSegment &segment : std::as_const(segments)) {
        texts << segment.text;
        // Untranslated segments add no line: three segments with only the middle one untranslated
        // give three lines of text but two of translation.
        if (segment.translation)
            translations << *segment.translation;
    }
    transcript.setText(texts.join(QLatin1Char('\n')));
    if (translation)
        transcript.setTranslatedText(translations.join(QLatin1Char('\n')));
}

void renameSpeaker(Transcript &transcript, const QString &speakerId, const QString &draft)
{
    QMap<QString, QString> names = transcript.speakerNames();
    // A draft of nothing but spaces and tabs is stored as an empty name; the entry stays in the
    // map.
    names.insert(speakerId, common::trimmedSpacesAndTabs(draft));
    transcript.setSpeakerNames(names);
}

} // namespace qelo::ui
