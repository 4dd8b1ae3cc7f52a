#pragma once

#include "app/SettingsEnums.h"
#include "store/Transcript.h"
#include "subtitles/SubtitleRecord.h"
#include "subtitles/SubtitleTrack.h"

#include <optional>

namespace qelo::subtitles {

// The subtitle fields of a stored transcript.
SubtitleStyle subtitleStyle(const store::Transcript &transcript);
void setSubtitleStyle(store::Transcript &transcript, SubtitleStyle style);
void setTranslationLanguage(store::Transcript &transcript, std::optional<app::TranslationTarget> target);
bool hasSubtitleTranslation(const store::Transcript &transcript);

// A subtitle project kept in a stored transcript: what the editing model writes goes straight into the record
// (its segments, text, translated text, style and translation language); saving the store stays the screen's.
class TranscriptSubtitleRecord : public SubtitleRecord
{
public:
    explicit TranscriptSubtitleRecord(store::Transcript &transcript) : m_transcript(transcript) {}

    store::Transcript &transcript() const { return m_transcript; }

    double duration() const override;
    QList<store::TranscriptSegment> segments() const override;
    std::optional<QByteArray> subtitleStyleData() const override;
    void setCues(const CueList &cues) override;
    void setSubtitleStyleData(const std::optional<QByteArray> &data) override;
    void setTranslationLanguage(const std::optional<QString> &code) override;

private:
    store::Transcript &m_transcript;
};

} // namespace qelo::subtitles
