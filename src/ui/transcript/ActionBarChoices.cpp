/*
 * Works out what the action bar offers for a transcript, reading it and changing nothing. The
 * kind, the tabs, the audio file and the segments decide between the choices. The export answers
 * (file name, start folder, bilingual or not) are separate functions that exportTranscript puts
 * together.
 */
#include "ui/transcript/ActionBarChoices.h"

#include <QFileInfo>

#include <algorithm>

namespace qelo::ui {

using namespace Qt::StringLiterals;

using store::Transcript;
using store::TranscriptKind;
using store::TranscriptSegment;
namespace Exporter = jobs;

namespace {

// Empty when the stored raw value maps to no kind; each caller decides what that means.
std::optional<TranscriptKind> knownKind(const Transcript &transcript)
{
    return store::transcriptKindFromRaw(transcript.kindRaw());
}

bool anyTranslation(const QList<TranscriptSegment> &segments)
{
    return std::ranges::any_of(segments, [](const TranscriptSegment &s) { return s.translation.has_value(); });
}

} // namespace

QString copyText(const Transcript &transcript, DetailTab tab)
{
    if (!hasTabs(transcript))
        return transcript.text();
    // A missing summary gives an empty text, not the transcript's.
    if (tab == DetailTab::summary)
        return transcript.summary().value_or(QString());
    return Exporter::plainTextExport(transcript, true);
}

std::optional<RetranscribeRequest> retranscribeRequest(const Transcript &transcript)
{
    const auto audio = transcript.audioURL();
    if (!audio)
        return std::nullopt;
    // An unrecognised kind is transcribed again as a dictation.
    const TranscriptKind kind = knownKind(transcript).value_or(TranscriptKind::dictation);
    return RetranscribeRequest{*audio, kind, transcript.persistentId(),
                               !transcript.speakerIDs().isEmpty() || kind == TranscriptKind::meeting,
                               anyTranslation(transcript.segments())};
}

SubtitleAction subtitleAction(const Transcript &transcript)
{
    const auto kind = knownKind(transcript);
    if (kind == TranscriptKind::subtitle)
        return SubtitleAction::edit;
    // An empty kind equals none of these, so an unrecognised transcript falls through to no
    // action.
    if ((kind == TranscriptKind::memo || kind == TranscriptKind::file || kind == TranscriptKind::meeting)
        && transcript.audioURL() && !transcript.segments().isEmpty())
        return SubtitleAction::make;
    return SubtitleAction::none;
}

bool offersRetranscribe(const Transcript &transcript)
{
    return hasTabs(transcript) && transcript.audioURL().has_value();
}

QString formatLabel(Exporter::Format format)
{
    switch (format) {
    case Exporter::Format::srt:
        return QStringLiteral("SRT");
    case Exporter::Format::vtt:
        return QStringLiteral("WebVTT");
    case Exporter::Format::txt:
        return QObject::tr("純文字");
    case Exporter::Format::markdown:
        return QStringLiteral("Markdown");
    }
    return {};
}

QString exportFileName(const Transcript &transcript, Exporter::Format format)
{
    QString base;
    const bool subtitles = format == Exporter::Format::srt || format == Exporter::Format::vtt;
    if (const auto source = transcript.sourceName(); source && subtitles) {
        const qsizetype dot = source->lastIndexOf(QLatin1Char('.'));
        // Only the last extension goes: "talk.final.mp4" becomes "talk.final". A leading dot is
        // kept, so ".mp4" stays whole instead of becoming empty.
        base = dot > 0 ? source->left(dot) : *source;
    } else {
        base = transcript.displayTitle();
    }
    // A name is one path component of printable characters.
    QString safe;
    safe.reserve(base.size());
    for (const QChar c : std::as_const(base)) {
        // A slash becomes a dash so that words stay apart, while control characters and line
        // breaks vanish: "A/B" followed by a newline ends as "A-B".
        if (c == QLatin1Char('/'))
            safe += QLatin1Char('-');
        else if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            safe += c;
    }
    // Trimmed after the filtering, so a name made only of spaces and control characters also
    // reaches the fallback.
    safe = safe.trimmed();
    if (safe.isEmpty())
        safe = QStringLiteral("QELO");
    return safe + QLatin1Char('.') + Exporter::fileExtension(format);
}

bool exportsBilingual(const Transcript &transcript, bool bilingualSubtitles)
{
    return bilingualSubtitles && anyTranslation(transcript.segments());
}

std::optional<QString> exportStartFolder(const Transcript &transcript)
{
    const auto path = transcript.sourcePath();
    // An empty path names no folder and counts as unknown.
    if (!path || path->isEmpty())
        return std::nullopt;
    return QFileInfo(*path).absolutePath();
}

} // namespace qelo::ui
