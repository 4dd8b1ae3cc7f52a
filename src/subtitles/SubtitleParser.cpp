#include "subtitles/SubtitleParser.h"

#include "common/CjkText.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qelo::subtitles {

namespace {

using common::trimmedSpacesAndTabs;

// A whole C-locale decimal number with an optional sign, fraction and exponent.
std::optional<double> wholeNumber(QStringView piece)
{
    QByteArray bytes = piece.toLatin1();
    if (piece.size() != bytes.size() || bytes.isEmpty())
        return std::nullopt;
    if (bytes.startsWith('+') && bytes.size() > 1 && bytes[1] != '-')
        bytes.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

qsizetype arrowLineOf(const QStringList &lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].contains(QStringLiteral("-->")))
            return i;
    }
    return -1;
}

QStringList textLinesOf(const QStringList &lines, qsizetype arrowLine)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]+>"));
    QStringList kept;
    for (qsizetype i = arrowLine + 1; i < lines.size(); ++i) {
        QString line = lines[i];
        line.remove(markup);
        line = trimmedSpacesAndTabs(line);
        if (!line.isEmpty())
            kept.append(line);
    }
    return kept;
}

std::optional<store::TranscriptSegment> cueOfBlock(const QString &block, bool bilingual)
{
    const QStringList lines = block.split(u'\n');
    const qsizetype arrowLine = arrowLineOf(lines);
    if (arrowLine < 0)
        return std::nullopt;
    const QStringList times = lines[arrowLine].split(QStringLiteral("-->"));
    if (times.size() != 2)
        return std::nullopt;
    const std::optional<double> start = parseTimestamp(times[0]);
    const std::optional<double> end = parseTimestamp(times[1]);
    if (!start || !end)
        return std::nullopt;
    const QStringList kept = textLinesOf(lines, arrowLine);
    if (kept.isEmpty())
        return std::nullopt;
    store::TranscriptSegment cue = store::TranscriptSegment::make(*start, *end, kept.join(u' '));
    if (bilingual && kept.size() >= 2) {
        cue.text = kept.first();
        cue.translation = kept.mid(1).join(u' ');
    }
    return cue;
}

} // namespace

void sortByStart(QList<store::TranscriptSegment> &cues)
{
    std::stable_sort(cues.begin(), cues.end(),
                     [](const store::TranscriptSegment &a, const store::TranscriptSegment &b) { return a.start < b.start; });
}

std::optional<double> parseTimestamp(QStringView text)
{
    const QString trimmed = trimmedSpacesAndTabs(text);
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    QString time = words.isEmpty() ? QString() : words.first();
    time.replace(u',', u'.');
    const QStringList pieces = time.split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    double seconds = 0;
    for (const QString &piece : pieces) {
        const std::optional<double> value = wholeNumber(piece);
        if (!value)
            return std::nullopt;
        seconds = seconds * 60 + *value;
    }
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QList<store::TranscriptSegment> parseSubtitles(const QString &text, bool bilingual)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QList<store::TranscriptSegment> cues;
    for (const QString &block : normalised.split(QStringLiteral("\n\n"))) {
        if (std::optional<store::TranscriptSegment> cue = cueOfBlock(block, bilingual))
            cues.append(std::move(*cue));
    }
    sortByStart(cues);
    return cues;
}

bool looksBilingual(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    qsizetype recorded = 0;
    qsizetype twoLine = 0;
    for (const QString &block : normalised.split(QStringLiteral("\n\n"))) {
        const QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
        const qsizetype arrowLine = arrowLineOf(lines);
        if (arrowLine < 0)
            continue;
        ++recorded;
        if (lines.size() - arrowLine - 1 == 2)
            ++twoLine;
    }
    return recorded >= 3 && static_cast<double>(twoLine) / static_cast<double>(recorded) > 0.7;
}

} // namespace qelo::subtitles
