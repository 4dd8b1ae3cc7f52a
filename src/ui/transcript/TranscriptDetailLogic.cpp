/*
 * Works out what the transcript detail shows and offers from the record, the job list and the
 * playback position. Only applySegmentEdit and renameSpeaker change the record, and they leave
 * saving to the caller; the other functions just compute a value. The choices that depend on the
 * kind go through knownKind, and each caller decides what an unknown kind means. The scrubber
 * functions convert between playback time, a fraction of the bar and pixels.
 */
#include "ui/transcript/TranscriptDetailLogic.h"

#include "common/CjkText.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace qelo::ui {

using namespace Qt::StringLiterals;

using store::Transcript;
using store::TranscriptKind;
using store::TranscriptSegment;
namespace Exporter = jobs;

namespace {

// Empty when the raw kind is not recognised. metaLine and retranscribeRequest then fall back to
// dictation, while hasTabs and subtitleAction offer nothing.
std::optional<TranscriptKind> knownKind(const Transcript &transcript)
{
    return store::transcriptKindFromRaw(transcript.kindRaw());
}

// An empty translation still counts, because only its presence is tested.
bool anyTranslation(const QList<TranscriptSegment> &segments)
{
    return std::ranges::any_of(segments, [](const TranscriptSegment &s) { return s.translation.has_value(); });
}

} // namespace

bool hasTabs(const Transcript &transcript)
{
    const auto kind = knownKind(transcript);
    return kind && *kind != TranscriptKind::dictation;
}

QString abbreviatedDateFormat(const QLocale &locale)
{
    // Qt has no medium date style: the long one without its weekday, with the month's short name, is it
    // ("MMM d, yyyy", "d MMM yyyy", "yyyy年M月d日").
    QString format = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes together with the comma or space on one side of it: "dddd, MMMM d, yyyy"
    // becomes "MMMM d, yyyy", and "yyyy年M月d日 dddd" loses its tail. "dddd" is tried before "ddd" so
    // that no stray "d" is left behind.
    static const QRegularExpression weekday(u"(dddd|ddd)[,，]?\\s*|[,，]?\\s*(dddd|ddd)"_s);
    format.remove(weekday);
    format.replace(u"MMMM"_s, u"MMM"_s);
    return format.trimmed();
}

QString metaLine(const Transcript &transcript, const QLocale &locale)
{
    QStringList pieces;
    pieces << store::displayName(knownKind(transcript).value_or(TranscriptKind::dictation));
    const QDateTime created = transcript.createdAt().toLocalTime();
    pieces << locale.toString(created.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ')
                  + locale.toString(created.time(), QLocale::ShortFormat);
    if (transcript.duration() > 0)
        pieces << common::clockText(transcript.duration());
    if (transcript.appName())
        pieces << *transcript.appName();
    return pieces.join(QStringLiteral(" · "));
}

TranscriptBody transcriptBody(const store::Transcript &transcript, bool activeJob)
{
    // Segments win over a running job, so a transcript that is being transcribed again shows its
    // document for as long as it still has segments.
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

QMap<QString, QString> speakerNameMap(const Transcript &transcript)
{
    QMap<QString, QString> names;
    for (const QString &id : transcript.speakerIDs())
        names.insert(id, transcript.speakerName(id));
    return names;
}

std::optional<QUuid> playingSegmentID(const QList<TranscriptSegment> &segments, bool hasMedia, bool isPlaying,
                                      double currentTime)
{
    // At position 0 without playback nothing is marked, even if a segment starts at 0. Pausing
    // later on keeps the current segment marked.
    if (!hasMedia || !(isPlaying || currentTime > 0))
        return std::nullopt;
    // The end is exclusive: with segments 0–5 and 5–9, time 5 belongs to the second. A time in a
    // gap between segments matches none.
    for (const TranscriptSegment &segment : segments)
        if (segment.start <= currentTime && currentTime < segment.end)
            return segment.id;
    return std::nullopt;
}

void applySegmentEdit(Transcript &transcript, const QUuid &segmentId, const std::optional<QString> &text,
                      const std::optional<QString> &translation)
{
    // This is a local copy, so the edit reaches the record only through setSegments below. An
    // unknown id returns before anything is written. For both arguments, no value means "leave as
    // is", while an empty string is stored as an empty text.
    QList<TranscriptSegment> segments = transcript.segments();
    const auto found = std::ranges::find(segments, segmentId, &TranscriptSegment::id);
    if (found == segments.end())
        return;
    if (text) {
        found->text = *text;
        // The word timings describe the old wording and would no longer match the new text.
        found->words.reset();
    }
    if (translation)
        found->translation = *translation;
    transcript.setSegments(segments);
    // The whole text is rebuilt from every segment, even when only a translation was edited.
    // Segments without a translation add no line, so three segments with two translations give
    // three lines of text and two of translation.
    QStringList texts;
    QStringList translations;
    for (const TranscriptSegment &segment : std::as_const(segments)) {
        texts << segment.text;
        if (segment.translation)
            translations << *segment.translation;
    }
    transcript.setText(texts.join(QLatin1Char('\n')));
    if (translation)
        transcript.setTranslatedText(translations.join(QLatin1Char('\n')));
}

void renameSpeaker(Transcript &transcript, const QString &speakerId, const QString &draft)
{
    QMap<QString, QString> names = transcript.speakerNames();
    // A blank draft is stored as an empty name rather than removed from the map.
    names.insert(speakerId, common::trimmedSpacesAndTabs(draft));
    transcript.setSpeakerNames(names);
}

QString copyText(const Transcript &transcript, DetailTab tab)
{
    if (!hasTabs(transcript))
        return transcript.text();
    if (tab == DetailTab::summary)
        return transcript.summary().value_or(QString());
    return Exporter::plainTextExport(transcript, true);
}

std::optional<RetranscribeRequest> retranscribeRequest(const Transcript &transcript)
{
    const auto audio = transcript.audioURL();
    if (!audio)
        return std::nullopt;
    const TranscriptKind kind = knownKind(transcript).value_or(TranscriptKind::dictation);
    // The new run repeats what the transcript already had: speakers are identified if it has any
    // or is a meeting, and translation is asked for if some segment carries one.
    return RetranscribeRequest{*audio, kind, transcript.persistentId(),
                               !transcript.speakerIDs().isEmpty() || kind == TranscriptKind::meeting,
                               anyTranslation(transcript.segments())};
}

SubtitleAction subtitleAction(const Transcript &transcript)
{
    // Editing needs only the subtitle kind. Making subtitles needs both the audio and at least one
    // segment.
    const auto kind = knownKind(transcript);
    if (kind == TranscriptKind::subtitle)
        return SubtitleAction::edit;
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
    // Reached only by a value outside the enumeration; without a default case the compiler can
    // warn when a new format is not handled.
    return {};
}

QString exportFileName(const Transcript &transcript, Exporter::Format format)
{
    QString base;
    if (const auto source = transcript.sourceName()) {
        const qsizetype dot = source->lastIndexOf(QLatin1Char('.'));
        // Only the last extension is cut, so "talk.final.mp4" gives "talk.final". A dot in first
        // place is part of the name, so ".notes" stays whole.
        base = dot > 0 ? source->left(dot) : *source;
    } else {
        base = transcript.displayTitle();
    }
    // A name is one path component of printable characters.
    QString safe;
    safe.reserve(base.size());
    // A slash becomes "-", so "Q1/Q2" gives "Q1-Q2". The line and paragraph separators are tested
    // by name because Unicode does not class them as control characters.
    for (const QChar c : std::as_const(base)) {
        if (c == QLatin1Char('/'))
            safe += QLatin1Char('-');
        else if (c.category() != QChar::Other_Control && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            safe += c;
    }
    safe = safe.trimmed();
    // Checked after cleaning and trimming, since a name made only of removed characters or spaces
    // ends up empty here.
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
    if (!path || path->isEmpty())
        return std::nullopt;
    // Worked out from the path alone, so the source file need not exist any more.
    return QFileInfo(*path).absolutePath();
}

QString speedLabel(float rate)
{
    // "%g" drops trailing zeros, so 2.0 reads "2×" and 0.75 reads "0.75×".
    return QString::asprintf("%g", double(rate)) + QStringLiteral("×");
}

double scrubberFraction(double value, double total)
{
    // Written as !(total > 0) so that a NaN length is caught as well as zero and negative ones.
    if (!(total > 0) || !std::isfinite(value))
        return 0;
    return std::clamp(value / total, 0.0, 1.0);
}

QRectF scrubberKnob(double fraction, double width, double height, double hover)
{
    // The knob grows from 10 to 12 pixels around the same centre. With fraction 0.5, width 200,
    // height 20 and no hover it is a 10 by 10 square at (95, 5). At fraction 0 half of it lies
    // left of the bar.
    const double side = 10 + 2 * hover;
    return QRectF(fraction * width - side / 2, (height - side) / 2, side, side);
}

std::optional<double> scrubberSeekTime(double x, double width, double total)
{
    if (!(total > 0) || !(width > 0))
        return std::nullopt;
    // The reverse of scrubberFraction: x 50 on a bar 200 wide with a length of 120 seeks to 30,
    // and a pointer dragged left of the bar seeks to 0.
    return total * std::clamp(x / width, 0.0, 1.0);
}

} // namespace qelo::ui
