#pragma once

#include "jobs/TranscriptExporter.h"
#include "store/Record.h"
#include "store/Transcript.h"
#include "ui/transcript/TranscriptBody.h"

#include <QString>

#include <optional>

// What the detail view's action bar offers: copying, transcribing again, subtitles and export.
namespace qelo::ui {

// What "複製" puts on the clipboard.
QString copyText(const store::Transcript &transcript, DetailTab tab);

// The job "重新轉錄" queues: the transcript's own audio, filled back into the same transcript.
struct RetranscribeRequest
{
    QString audioPath;
    store::TranscriptKind kind = store::TranscriptKind::dictation;
    store::RecordId transcriptID;
    bool identifySpeakers = false;
    bool translate = false;

    friend bool operator==(const RetranscribeRequest &, const RetranscribeRequest &) = default;
};
std::optional<RetranscribeRequest> retranscribeRequest(const store::Transcript &transcript);

// The subtitle button of the action bar.
enum class SubtitleAction { none, edit, make };
SubtitleAction subtitleAction(const store::Transcript &transcript);
// "重新轉錄" is offered for a transcript with tabs and an audio file.
bool offersRetranscribe(const store::Transcript &transcript);

QString formatLabel(jobs::Format format);
// The proposed export file name, then the format's extension: for subtitles the source file's name without its
// extension, so that a video player finds them beside the video; for text and Markdown the transcript's title
// as the user sees it; "QELO" when nothing is left. Never holds "/", NUL or another control character.
QString exportFileName(const store::Transcript &transcript, jobs::Format format);
// Subtitles carry translations only when asked to and when some segment has one.
bool exportsBilingual(const store::Transcript &transcript, bool bilingualSubtitles);
// The folder the save dialog starts in: the source file's folder, when known.
std::optional<QString> exportStartFolder(const store::Transcript &transcript);

} // namespace qelo::ui
