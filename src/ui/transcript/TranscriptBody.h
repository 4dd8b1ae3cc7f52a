#pragma once

#include "jobs/TranscriptionJob.h"
#include "store/Record.h"
#include "store/Transcript.h"

#include <QList>

// What the transcript detail shows: its tabs, and what its transcript tab holds before and after transcription.
namespace qelo::ui {

enum class DetailTab { transcript, summary };

// A known kind other than dictation shows the transcript and summary tabs; anything else reads as dictation.
bool hasTabs(const store::Transcript &transcript);

// A job of the queue that is still waiting or running fills in this transcript.
bool hasActiveJob(const QList<jobs::TranscriptionJob> &jobs, const store::RecordId &transcript);

// What the transcript tab shows: the document once there are segments; while a job fills the transcript, that
// it is being transcribed; when its transcription never ended (cut short by the end of the program, or failed),
// that it was not finished; when it ended with no speech in it, that nothing was recognised.
enum class TranscriptBody { document, transcribing, nothingRecognised, interrupted };
TranscriptBody transcriptBody(const store::Transcript &transcript, bool activeJob);

} // namespace qelo::ui
