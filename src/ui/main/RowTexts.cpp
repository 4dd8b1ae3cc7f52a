/*
 * Turns a transcript into the strings a list row shows, and decides whether the row is drawn with
 * a title or as plain text. The titled test relies on the snippet: an untitled transcript lends
 * its first line as title, so it needs further lines to put beneath it.
 */
#include "ui/main/RowTexts.h"

#include "common/TimeText.h"
#include "store/Transcript.h"

#include <QCoreApplication>

namespace qelo::ui {

using store::TranscriptKind;

namespace {

bool isNewline(QChar c)
{
    switch (c.unicode()) {
    // A carriage return and line feed count as two breaks; the empty piece between them is dropped
    // by rowSnippet.
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

bool usesHanDates(const QLocale &locale)
{
    const QLocale::Language language = locale.language();
    return language == QLocale::Chinese || language == QLocale::Japanese || language == QLocale::Korean;
}

} // namespace

QString rowSnippet(const store::Transcript &transcript)
{
    if (!transcript.title().isEmpty())
        return transcript.text();
    const QString text = transcript.text();
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the end so that a last line without a break is closed too; the size test
    // comes first and keeps at() in range. An untitled "a\n\nb\nc" gives the lines a, b and c, and
    // so the snippet "b c".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text.at(i))) {
            if (i > start)
                lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (lines.size() <= 1)
        return {};
    lines.removeFirst();
    return lines.join(u' ');
}

QString rowMetaLine(const store::Transcript &transcript, bool showKind, const QDateTime &now, const QLocale &locale)
{
    QStringList pieces;
    if (showKind)
        pieces << store::displayName(transcript.kind());
    pieces << rowDateLabel(transcript.createdAt(), now, locale);
    if (transcript.duration() >= 1)
        pieces << common::clockText(transcript.duration());
    if (const auto app = transcript.appName())
        pieces << *app;
    return pieces.join(QStringLiteral(" · "));
}

QString rowDateLabel(const QDateTime &date, const QDateTime &now, const QLocale &locale)
{
    const QDateTime local = date.toLocalTime();
    // Both sides are converted to local time first, so that "today" is the user's day even for a
    // date held in UTC.
    if (local.date() == now.toLocalTime().date())
        return locale.toString(local.time(), QLocale::ShortFormat);
    const QString pattern = usesHanDates(locale) ? QStringLiteral("M月d日 APh:mm") : QStringLiteral("MMM d, h:mm AP");
    return locale.toString(local, pattern);
}

bool isTitledRow(const store::Transcript &transcript)
{
    const auto kind = store::transcriptKindFromRaw(transcript.kindRaw());
    if (!kind || *kind == TranscriptKind::dictation)
        return false;
    // A text that is all the title says, or untitled with one line (which would be the title): the title would
    // stand over an empty line, or over itself.
    if (transcript.text().trimmed() == transcript.title().trimmed() && !transcript.text().trimmed().isEmpty())
        return false;
    // An untitled, empty transcript still counts as titled, while an untitled single line has an
    // empty snippet and is drawn as text.
    return !transcript.title().isEmpty() || transcript.text().isEmpty() || !rowSnippet(transcript).isEmpty();
}

QString deleteConfirmationTitle(const store::Transcript &transcript)
{
    return QCoreApplication::translate("TranscriptListRow", "刪除「%1」？").arg(transcript.displayTitle());
}

} // namespace qelo::ui
