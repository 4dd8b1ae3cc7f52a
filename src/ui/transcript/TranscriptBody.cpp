#include "ui/transcript/TranscriptBody.h"

#include <algorithm>

namespace qelo::ui {

using namespace Qt::StringLiterals;

using store::Transcript;
using store::TranscriptKind;
using store::TranscriptSegment;

bool hasTabs(const Transcript &transcript)
{
    const auto kind = store::transcriptKindFromRaw(transcript.kindRaw());
    return kind && *kind != TranscriptKind::dictation;
}

TranscriptBody transcriptBody(const store::Transcript &transcript, bool activeJob)
{
    if (!transcript.segments().isEmpty())
        return TranscriptBody::document;
    if (activeJob)
        return TranscriptBody::transcribing;
    // A finished transcription always stores the length of what it read; a transcript still without one was
    // never transcribed to its end.
    const bool transcribed = transcript.duration() > 0 || !transcript.text().isEmpty();
    return transcribed ? TranscriptBody::nothingRecognised : TranscriptBody::interrupted;
}

bool hasActiveJob(const QList<jobs::TranscriptionJob> &jobs, const store::RecordId &transcript)
{
    return std::ranges::any_of(jobs, [&](const jobs::TranscriptionJob &job) {
        return !job.stage.isFinished() && job.transcriptID == transcript;
    });
}

} // namespace qelo::ui
