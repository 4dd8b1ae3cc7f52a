#pragma once

#include "app/SettingsEnums.h"
#include "jobs/TranscriptionJob.h"
#include "store/Record.h"
#include "store/TranscriptSegment.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

class QSettings;

namespace qelo::ui::subtitles {

// The subtitle files the page takes with media, by lower-cased extension. The media extensions are the
// library pages' own (ui::mediaExtensions).
const QStringList &subtitleExtensions();

// Dropped local files sorted by extension (compared in lower case), each list in the order given; anything
// else is left out.
struct DroppedFiles
{
    QList<QUrl> media;
    QList<QUrl> subtitles;

    friend bool operator==(const DroppedFiles &, const DroppedFiles &) = default;
};
DroppedFiles sortDroppedFiles(const QList<QUrl> &urls);

// The subtitle file each media file takes, in media order (none where none fits). A media file takes the
// first subtitle file whose name without its last extension equals its own (case-sensitive), else the first
// whose name continues with "." (clip.en.srt for clip.mp4), else the first that merely begins with it
// (clip2.srt); so ep1.mp3 takes ep1.srt, not ep10.srt, whatever the order of the drop. When one media file
// and one subtitle file were dropped and their names do not match, they go together anyway.
QList<std::optional<QUrl>> matchSubtitles(const DroppedFiles &files);

// What reading a subtitle file gave: its cues, or why there are none.
struct SubtitleFileCues
{
    enum class Outcome { cues, unreadable, notUtf8, noCues, stopped };
    Outcome outcome = Outcome::unreadable;
    QList<store::TranscriptSegment> cues;
    // Blocks of the file that could not be read as cues and were left out.
    qsizetype skipped = 0;
};
using ReadProgress = std::function<void(double fraction)>;
// Reads a subtitle file as UTF-8 text (a byte-order mark is skipped) and parses it. Text in another encoding
// (Big5, GBK, UTF-16, …) is refused rather than read as something else: bytes that are not UTF-8, or a NUL
// character, which no subtitle text holds but UTF-16 is full of. `progress` hears 0…1 now and then; a stop
// request ends the work soon. Blocks; call it on a worker for files of any size.
SubtitleFileCues readSubtitleFile(const QString &path, const ReadProgress &progress = {}, std::stop_token stop = {});
// What the user is told about a subtitle file that is not UTF-8 text.
QString notUtf8Message(const QString &fileName);
// What the user is told about a subtitle file that holds no cue, and about one whose unreadable blocks were left
// out.
QString noCuesMessage(const QString &fileName);
QString skippedCuesMessage(const QString &fileName, qsizetype skipped);
// What reading the file named `fileName` gave that the user should know of; none when every block was read.
std::optional<QString> readingNotice(const QString &fileName, const SubtitleFileCues &read);
// The cues of a subtitle file read as UTF-8; none when it cannot be read, is not UTF-8 or holds no cue.
std::optional<QList<store::TranscriptSegment>> readSubtitleCues(const QString &path);

// What a drop enqueues: the media files in order and the cues found for them.
struct ImportPlan
{
    QList<QUrl> media;
    QHash<QUrl, QList<store::TranscriptSegment>> cues;
};
using CueReader = std::function<std::optional<QList<store::TranscriptSegment>>(const QString &path)>;
// None when nothing is to be enqueued: no media file was dropped, or some media file has no cues and the
// speech engine is not ready.
std::optional<ImportPlan> planImport(const QList<QUrl> &urls, bool speechReady,
                                     const CueReader &readCues = readSubtitleCues);

// The two import options, kept in the user defaults under keys of their own.
inline constexpr auto languageKey = "subtitleLanguage";
inline constexpr auto translateToKey = "subtitleTranslateTo";
// A missing or unknown value reads as automatic detection and as no translation.
app::SpokenLanguage readImportLanguage(const QSettings &defaults);
std::optional<app::TranslationTarget> readImportTarget(const QSettings &defaults);
void storeImportLanguage(QSettings &defaults, app::SpokenLanguage language);
// No translation removes the key.
void storeImportTarget(QSettings &defaults, std::optional<app::TranslationTarget> target);

// The jobs the page lists: subtitle jobs that are not done, in queue order (failed ones stay).
QList<jobs::TranscriptionJob> activeSubtitleJobs(const QList<jobs::TranscriptionJob> &jobs);
// The project of the newest finished import: from the last job back, the first subtitle job that is done and
// was not a re-transcription of an existing project.
std::optional<store::RecordId> finishedImport(const QList<jobs::TranscriptionJob> &jobs);

} // namespace qelo::ui::subtitles
