#pragma once

#include "app/SettingsEnums.h"
#include "common/CjkText.h"
#include "common/TimeText.h"
#include "jobs/CueBuilder.h"
#include "store/Transcript.h"
#include "store/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace qelo::jobs {

using common::clockText;
using common::cueTimestamp;
using common::joinCueText;

enum class Format { srt, vtt, txt, markdown };

inline constexpr Format allFormats[] = {Format::srt, Format::vtt, Format::txt, Format::markdown};

QString rawValue(Format format);
std::optional<Format> formatFromRaw(QStringView raw);
QString fileExtension(Format format);

// What the exporter reads of one stored transcript. The caller fills it from the record; `speakerName`
// turns a speaker id into the name to print (the record's custom name or its default).
struct ExportableTranscript
{
    QString kindRaw;
    QString displayTitle;
    QString text;
    std::optional<QString> summary;
    QDateTime createdAt;
    double duration = 0;
    QList<store::TranscriptSegment> segments;
    std::function<QString(const QString &speakerId)> speakerName;
};

// What the exporter reads of a stored transcript. The speaker names are read through `transcript`, which
// must outlive the answer.
ExportableTranscript exportableTranscript(const store::Transcript &transcript);

// A run of consecutive segments of one speaker.
struct SpeakerTurn
{
    std::optional<QString> speaker;
    double start = 0;
    QString text;

    friend bool operator==(const SpeakerTurn &, const SpeakerTurn &) = default;
};

// The whole export file. `maxChars`, `includeTranslation` and `maxDuration` matter only to SRT and WebVTT.
QString exportText(const ExportableTranscript &transcript, Format format, int maxChars, bool includeTranslation,
                   double maxDuration);

QString exportText(const store::Transcript &transcript, Format format, int maxChars, bool includeTranslation,
                   double maxDuration);

QString plainTextExport(const ExportableTranscript &transcript, bool withTimestamps);
QString plainTextExport(const store::Transcript &transcript, bool withTimestamps);
QString srtExport(const QList<Cue> &cues, bool includeTranslation);
QString vttExport(const QList<Cue> &cues, bool includeTranslation);
QString markdownExport(const ExportableTranscript &transcript);

// Consecutive segments of the same (present) speaker form one turn; segments without a speaker never merge.
QList<SpeakerTurn> speakerTurns(const QList<store::TranscriptSegment> &segments);

} // namespace qelo::jobs

QELO_RAW_VALUES(qelo::jobs::Format, false, {srt, "srt"}, {vtt, "vtt"}, {txt, "txt"}, {markdown, "markdown"});
