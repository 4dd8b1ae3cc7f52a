/*
 * Turns a transcript into the text of an export file in one of four formats. Stored transcripts
 * are first copied into an ExportableTranscript, so the same code serves records and hand-filled
 * values. From there the subtitle formats go through cues and timed lines to the shared subtitle
 * writer, plain text prints segment by segment, and Markdown groups segments into speaker turns.
 * The functions keep no state, but speaker names are looked up through a callback while the text
 * is built.
 */
#include "jobs/TranscriptExporter.h"

#include "jobs/SubtitleFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace qelo::jobs {

namespace {

// Falls back to the raw id when no name callback was given, because calling an empty std::function
// would throw.
QString nameOf(const ExportableTranscript &transcript, const QString &speakerId)
{
    return transcript.speakerName ? transcript.speakerName(speakerId) : speakerId;
}

// The lines of one cue block after its timing line.
QStringList cueTextLines(const Cue &cue, bool includeTranslation)
{
    // The translation is a second entry, so joining gives text, line feed, translation; a missing
    // or empty one adds no blank line, which would end the cue early.
    QStringList lines{cue.text};
    if (includeTranslation && cue.translation && !cue.translation->isEmpty())
        lines.append(*cue.translation);
    return lines;
}

QList<TimedLines> timedLines(const QList<Cue> &cues, bool includeTranslation)
{
    QList<TimedLines> timed;
    timed.reserve(cues.size());
    for (const Cue &cue : cues)
        timed.append({cue.start, cue.end, cueTextLines(cue, includeTranslation).join(u'\n')});
    return timed;
}

// An unrecognised kind counts as one without timestamps, just like dictation.
bool usesTimestamps(QStringView kindRaw)
{
    const std::optional<store::TranscriptKind> kind = store::transcriptKindFromRaw(kindRaw);
    return kind && *kind != store::TranscriptKind::dictation;
}

QString markdownDateLine(const ExportableTranscript &transcript)
{
    // The default locale decides how the date and time look, so the same transcript can export
    // differently on another system.
    const QLocale locale;
    const QDateTime created = transcript.createdAt.toLocalTime();
    QString line = locale.toString(created.date(), QLocale::LongFormat) + u' '
                   + locale.toString(created.time(), QLocale::ShortFormat);
    // A duration of zero or less leaves the line with the date and time only.
    if (transcript.duration > 0)
        line += u" · " + common::clockText(transcript.duration);
    return line;
}

} // namespace

QString rawValue(Format format)
{
    return app::rawValue(format);
}

std::optional<Format> formatFromRaw(QStringView raw)
{
    return app::fromRawValue<Format>(raw);
}

QString fileExtension(Format format)
{
    // Markdown is the one format whose extension differs from its raw value, "markdown".
    return format == Format::markdown ? QStringLiteral("md") : app::rawValue(format);
}

QString exportText(const ExportableTranscript &transcript, Format format, int maxChars, bool includeTranslation,
                   double maxDuration)
{
    switch (format) {
    case Format::srt:
        // The same `includeTranslation` goes to both steps: the first builds the cues with it, the
        // second decides whether their translations are printed.
        return srtExport(cues(transcript.segments, maxChars, includeTranslation, maxDuration), includeTranslation);
    case Format::vtt:
        return vttExport(cues(transcript.segments, maxChars, includeTranslation, maxDuration), includeTranslation);
    case Format::txt:
        return plainTextExport(transcript, usesTimestamps(transcript.kindRaw));
    case Format::markdown:
        return markdownExport(transcript);
    }
    // Reached only when `format` holds a value outside the enumeration; the switch has no default,
    // which lets compilers warn about a format left unhandled.
    return {};
}

ExportableTranscript exportableTranscript(const store::Transcript &transcript)
{
    // The values are positional, so their order must follow the fields of ExportableTranscript.
    return ExportableTranscript{
        transcript.kindRaw(),
        transcript.displayTitle(),
        transcript.text(),
        transcript.summary(),
        transcript.createdAt(),
        transcript.duration(),
        transcript.segments(),
        [&transcript](const QString &speakerId) { return transcript.speakerName(speakerId); },
    };
}

QString exportText(const store::Transcript &transcript, Format format, int maxChars, bool includeTranslation,
                   double maxDuration)
{
    return exportText(exportableTranscript(transcript), format, maxChars, includeTranslation, maxDuration);
}

QString plainTextExport(const store::Transcript &transcript, bool withTimestamps)
{
    return plainTextExport(exportableTranscript(transcript), withTimestamps);
}

QString plainTextExport(const ExportableTranscript &transcript, bool withTimestamps)
{
    // Without segments there are no times to print, so the full text is used even when timestamps
    // were asked for.
    if (!withTimestamps || transcript.segments.isEmpty())
        return transcript.text;
    QStringList lines;
    lines.reserve(transcript.segments.size());
    for (const store::TranscriptSegment &segment : transcript.segments) {
        QString line = u'[' + common::clockText(segment.start) + u']';
        if (segment.speaker)
            line += u' ' + nameOf(transcript, *segment.speaker) + u'：';
        lines.append(line + u' ' + segment.text);
    }
    return lines.join(u'\n');
}

QString srtExport(const QList<Cue> &cues, bool includeTranslation)
{
    return subtitleFile(timedLines(cues, includeTranslation), SubtitleFileFormat::srt);
}

QString vttExport(const QList<Cue> &cues, bool includeTranslation)
{
    return subtitleFile(timedLines(cues, includeTranslation), SubtitleFileFormat::vtt);
}

QString markdownExport(const ExportableTranscript &transcript)
{
    QString out = u"# " + transcript.displayTitle + u"\n\n";
    out += markdownDateLine(transcript) + u"\n\n";
    if (transcript.summary && !transcript.summary->isEmpty())
        out += transcript.summary->trimmed() + u"\n\n";
    out += u"## " + QCoreApplication::translate("TranscriptExporter", "逐字稿") + u"\n\n";
    // The heading is already written here, so a transcript without segments still gets it,
    // followed by its full text.
    if (transcript.segments.isEmpty())
        return out + transcript.text + u'\n';
    for (const SpeakerTurn &turn : speakerTurns(transcript.segments)) {
        if (turn.speaker)
            out += u"**" + nameOf(transcript, *turn.speaker) + u"** ";
        // The two spaces before the line feed are Markdown's hard line break; without them the
        // time and the text would run together in one paragraph.
        out += u'`' + common::clockText(turn.start) + u"`  \n" + turn.text + u"\n\n";
    }
    return out;
}

QList<SpeakerTurn> speakerTurns(const QList<store::TranscriptSegment> &segments)
{
    QList<SpeakerTurn> turns;
    for (const store::TranscriptSegment &segment : segments) {
        // Only the latest turn is compared, so segments by A, A, B, nobody, nobody, A give five
        // turns: the first two merge and the last A starts afresh. A merged turn keeps the start
        // time of its first segment.
        if (!turns.isEmpty() && turns.last().speaker && segment.speaker && *turns.last().speaker == *segment.speaker)
            turns.last().text = common::joinCueText(turns.last().text, segment.text);
        else
            turns.append(SpeakerTurn{segment.speaker, segment.start, segment.text});
    }
    return turns;
}

} // namespace qelo::jobs
