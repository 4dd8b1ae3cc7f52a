#pragma once

#include "jobs/TranscriptExporter.h"
#include "jobs/TranscriptionJob.h"
#include "store/Record.h"
#include "store/Transcript.h"
#include "store/TranscriptSegment.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

// The decisions of the transcript detail view, its action bar and its player bar, as plain functions.
namespace qelo::ui {

enum class DetailTab { transcript, summary };

// A known kind other than dictation shows the transcript and summary tabs; anything else reads as dictation.
bool hasTabs(const store::Transcript &transcript);

// "kind · date time · length · application": the length only when above zero, the application only when set.
QString metaLine(const store::Transcript &transcript, const QLocale &locale = QLocale());
// The locale's abbreviated date pattern: the month's short name, no weekday.
QString abbreviatedDateFormat(const QLocale &locale);

// A job of the queue that is still waiting or running fills in this transcript.
bool hasActiveJob(const QList<jobs::TranscriptionJob> &jobs, const store::RecordId &transcript);

// What the transcript tab shows: the document once there are segments; while a job fills the transcript, that
// it is being transcribed; when its transcription never ended (cut short by the end of the program, or failed),
// that it was not finished; when it ended with no speech in it, that nothing was recognised.
enum class TranscriptBody { document, transcribing, nothingRecognised, interrupted };
TranscriptBody transcriptBody(const store::Transcript &transcript, bool activeJob);

// Every speaker id of the segments with the name to show for it.
QMap<QString, QString> speakerNameMap(const store::Transcript &transcript);

// The first segment, in list order, with start ≤ time < end, once playback has begun (playing, or a
// position above zero); none otherwise.
std::optional<QUuid> playingSegmentID(const QList<store::TranscriptSegment> &segments, bool hasMedia, bool isPlaying,
                                      double currentTime);

// An edit of a segment's text (its word timings go with it) and/or translation, written into the record
// with the whole text, and the whole translation when a translation was edited. Nothing is saved.
void applySegmentEdit(store::Transcript &transcript, const QUuid &segmentId, const std::optional<QString> &text,
                      const std::optional<QString> &translation);

// Stores a speaker's custom name without the spaces and tabs around it; a blank name shows the default again.
void renameSpeaker(store::Transcript &transcript, const QString &speakerId, const QString &draft);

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
// The proposed export file name: the source file's name without its extension, else the display title,
// else "QELO", then the format's extension. Never holds "/", NUL or another control character.
QString exportFileName(const store::Transcript &transcript, jobs::Format format);
// Subtitles carry translations only when asked to and when some segment has one.
bool exportsBilingual(const store::Transcript &transcript, bool bilingualSubtitles);
// The folder the save dialog starts in: the source file's folder, when known.
std::optional<QString> exportStartFolder(const store::Transcript &transcript);

// The player bar's speeds and their labels ("1×", "1.25×").
inline constexpr float playbackSpeeds[] = {0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
QString speedLabel(float rate);

// The scrubber: the shown fraction (0 without a length, at most 1), the knob's rectangle, and the time a
// pointer at `x` seeks to (none without a length; clamped to the bar).
double scrubberFraction(double value, double total);
// `hover` runs from 0 (pointer away) to 1 (pointer over the bar) while the knob grows.
QRectF scrubberKnob(double fraction, double width, double height, double hover);
std::optional<double> scrubberSeekTime(double x, double width, double total);

} // namespace qelo::ui
