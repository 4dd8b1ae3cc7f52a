#include "ui/transcript/MetaLine.h"

#include "common/TimeText.h"

#include <QRegularExpression>

namespace qelo::ui {

using namespace Qt::StringLiterals;

using store::Transcript;
using store::TranscriptKind;
using store::TranscriptSegment;

QString abbreviatedDateFormat(const QLocale &locale)
{
    // Qt has no medium date style: the long one without its weekday, with the month's short name, is it
    // ("MMM d, yyyy", "d MMM yyyy", "yyyy年M月d日").
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(u"(dddd|ddd)[,，]?\\s*|[,，]?\\s*(dddd|ddd)"_s);
    format.remove(weekday);
    format.replace(u"MMMM"_s, u"MMM"_s);
    return format.trimmed();
}

QString metaLine(const Transcript &transcript, const QLocale &locale)
{
    QStringList pieces;
    pieces << store::displayName(store::transcriptKindFromRaw(transcript.kindRaw()).value_or(TranscriptKind::dictation));
    const QDateTime created = transcript.createdAt().toLocalTime();
    pieces << locale.toString(created.date(), abbreviatedDateFormat(locale)) + QLatin1Char(' ')
                  + locale.toString(created.time(), QLocale::ShortFormat);
    if (transcript.duration() > 0)
        pieces << common::clockText(transcript.duration());
    if (transcript.appName())
        pieces << *transcript.appName();
    return pieces.join(QStringLiteral(" · "));
}

} // namespace qelo::ui
