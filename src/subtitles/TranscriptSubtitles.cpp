/*
 * Connects subtitle editing to a stored transcript. Free functions code the style to and from its
 * bytes, while the record class forwards each read and write to the transcript. The record holds
 * only a reference, so the transcript must outlive it.
 */
#include "subtitles/TranscriptSubtitles.h"

namespace qelo::subtitles {

SubtitleStyle subtitleStyle(const store::Transcript &transcript)
{
    return decodeSubtitleStyle(transcript.subtitleStyleData());
}

void setSubtitleStyle(store::Transcript &transcript, SubtitleStyle style)
{
    transcript.setSubtitleStyleData(encodeSubtitleStyle(style));
}

void setTranslationLanguage(store::Transcript &transcript, std::optional<app::TranslationTarget> target)
{
    // The temporary record selects the overload that turns the target into its code, so this call
    // does not recurse, and the write reaches the transcript through the reference.
    TranscriptSubtitleRecord record(transcript);
    setTranslationLanguage(record, target);
}

bool hasSubtitleTranslation(const store::Transcript &transcript)
{
    return hasSubtitleTranslation(transcript.segments());
}

double TranscriptSubtitleRecord::duration() const
{
    return m_transcript.duration();
}

QList<store::TranscriptSegment> TranscriptSubtitleRecord::segments() const
{
    return m_transcript.segments();
}

std::optional<QByteArray> TranscriptSubtitleRecord::subtitleStyleData() const
{
    return m_transcript.subtitleStyleData();
}

void TranscriptSubtitleRecord::setCues(const CueList &cues)
{
    // The stored text follows the segments; when the segments are refused, neither changes.
    if (!m_transcript.setSegments(cues.toList())) {
        qWarning("Cues with times that are not finite were not stored.");
        return;
    }
    // Both texts are rebuilt from the cue list just stored, so segments, text and translated text
    // describe the same cues after each accepted change.
    m_transcript.setText(joinedCueText(cues));
    m_transcript.setTranslatedText(joinedCueTranslations(cues));
}

void TranscriptSubtitleRecord::setSubtitleStyleData(const std::optional<QByteArray> &data)
{
    m_transcript.setSubtitleStyleData(data);
}

void TranscriptSubtitleRecord::setTranslationLanguage(const std::optional<QString> &code)
{
    m_transcript.setTranslationLanguage(code);
}

} // namespace qelo::subtitles
