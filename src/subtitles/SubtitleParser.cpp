#include "subtitles/SubtitleParser.h"

#include "common/CjkText.h"

#include <QStringList>

#include <algorithm>
#include <functional>

namespace qelo::subtitles {

namespace {

using common::isSpaceOrTab;
using common::trimmedSpacesAndTabs;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isBlank(QStringView line)
{
    return std::ranges::all_of(line, [](QChar c) { return isSpaceOrTab(c); });
}

bool isCueNumber(QStringView line)
{
    const QString trimmed = trimmedSpacesAndTabs(line);
    return !trimmed.isEmpty() && std::ranges::all_of(trimmed, isDigit);
}

// A field of plain digits. More than nine digits is no time anyone writes, and keeps every result far
// inside what the editors' millisecond arithmetic can hold.
std::optional<double> digitsValue(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 9 || !std::ranges::all_of(digits, isDigit))
        return std::nullopt;
    double value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// The seconds field: digits with an optional fraction after "." or ",".
std::optional<double> secondsValue(QStringView field)
{
    const qsizetype point = std::max(field.indexOf(u'.'), field.indexOf(u','));
    if (point < 0)
        return digitsValue(field);
    const std::optional<double> whole = digitsValue(field.first(point));
    const QStringView fraction = field.sliced(point + 1);
    if (!whole || !std::ranges::all_of(fraction, isDigit))
        return std::nullopt;
    double value = 0;
    double scale = 1;
    for (QChar c : fraction.first(std::min<qsizetype>(fraction.size(), 9))) {
        scale /= 10;
        value += (c.unicode() - u'0') * scale;
    }
    return *whole + value;
}

// Removes markup: every "<", at least one character, then the next ">". The position of the next ">" is
// remembered, so a line full of "<" stays linear.
QString withoutMarkup(QStringView line)
{
    if (!line.contains(u'<'))
        return line.toString();
    QString kept;
    kept.reserve(line.size());
    qsizetype close = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'<') {
            if (close != -2 && close <= i)
                close = line.indexOf(u'>', i + 1);
            if (close < 0)
                close = -2; // no ">" follows: no more markup on this line
            else if (close > i + 1) {
                i = close;
                continue;
            }
        }
        kept.append(line[i]);
    }
    return kept;
}

// A cue as it stands in the file: its timing and its raw lines after the timing line, as a range of a
// list of lines shared by all cues.
struct RawCue
{
    double start = 0;
    double end = 0;
    qsizetype firstLine = 0;
    qsizetype lineCount = 0;
};

struct RawCues
{
    QList<RawCue> cues;
    QList<QStringView> lines;
    // Blocks with a timing line that could not be read.
    qsizetype unreadableBlocks = 0;
};

std::optional<std::pair<double, double>> timingOf(QStringView line)
{
    const qsizetype arrow = line.indexOf(u"-->");
    if (arrow < 0 || line.indexOf(u"-->", arrow + 3) >= 0)
        return std::nullopt;
    const std::optional<double> start = parseTimestamp(line.first(arrow));
    const std::optional<double> end = parseTimestamp(line.sliced(arrow + 3));
    if (!start || !end)
        return std::nullopt;
    return std::pair{*start, *end};
}

// Reads the cues of a subtitle text in one pass. Lines end at "\r\n", "\n" or a lone "\r"; a line of only
// spaces and tabs separates blocks like an empty one. In a block, the first line with "-->" is its timing
// line (a block whose timing line cannot be read is skipped); a later readable timing line starts the next
// cue even without a blank line before it, and a cue number just above it goes with it.
// `progress` hears the part of the text read, now and then; the reading ends early when it answers false.
using ReadProgress = std::function<bool(double)>;
constexpr qsizetype progressStep = 1 << 16;

RawCues rawCues(QStringView text, const ReadProgress &progress = {})
{
    RawCues raw;
    enum class State { betweenCues, inCue, skippingBlock } state = State::betweenCues;
    qsizetype position = 0;
    qsizetype nextReport = progressStep;
    while (position <= text.size()) {
        if (progress && position >= nextReport) {
            nextReport = position + progressStep;
            if (!progress(double(position) / double(text.size())))
                return {};
        }
        qsizetype lineEnd = position;
        while (lineEnd < text.size() && text[lineEnd] != u'\n' && text[lineEnd] != u'\r')
            ++lineEnd;
        const QStringView line = text.sliced(position, lineEnd - position);
        if (lineEnd < text.size() && text[lineEnd] == u'\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == u'\n')
            ++lineEnd;
        position = lineEnd + 1;

        if (isBlank(line)) {
            state = State::betweenCues;
            continue;
        }
        if (state == State::skippingBlock)
            continue;
        const auto addLine = [&] {
            raw.lines.append(line);
            ++raw.cues.last().lineCount;
        };
        if (!line.contains(u"-->")) {
            if (state == State::inCue)
                addLine();
            continue;
        }
        const auto timing = timingOf(line);
        if (!timing) {
            if (state == State::inCue) {
                addLine();
            } else {
                state = State::skippingBlock;
                ++raw.unreadableBlocks;
            }
            continue;
        }
        if (state == State::inCue && raw.cues.last().lineCount > 0 && isCueNumber(raw.lines.last())) {
            raw.lines.removeLast();
            --raw.cues.last().lineCount;
        }
        raw.cues.append(RawCue{timing->first, timing->second, raw.lines.size(), 0});
        state = State::inCue;
    }
    return raw;
}

} // namespace

void sortByStart(QList<store::TranscriptSegment> &cues)
{
    const auto byStart = [](const store::TranscriptSegment &a, const store::TranscriptSegment &b) {
        return a.start < b.start;
    };
    if (std::ranges::is_sorted(cues, byStart)) // the usual file: nothing to move
        return;
    std::stable_sort(cues.begin(), cues.end(), byStart);
}

std::optional<double> parseTimestamp(QStringView text)
{
    qsizetype first = 0;
    while (first < text.size() && isSpaceOrTab(text[first]))
        ++first;
    qsizetype last = first;
    while (last < text.size() && !isSpaceOrTab(text[last]))
        ++last;
    const QStringView time = text.sliced(first, last - first);

    QStringView fields[3];
    qsizetype count = 0;
    for (const QStringView field : time.tokenize(u':', Qt::SkipEmptyParts)) {
        if (count == 3)
            return std::nullopt;
        fields[count++] = field;
    }
    if (count < 2)
        return std::nullopt;
    double seconds = 0;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        const std::optional<double> value = digitsValue(fields[i]);
        if (!value)
            return std::nullopt;
        seconds = (seconds + *value) * 60;
    }
    const std::optional<double> lastField = secondsValue(fields[count - 1]);
    if (!lastField)
        return std::nullopt;
    return seconds + *lastField;
}

namespace {

bool isBilingual(const RawCues &raw)
{
    const qsizetype recorded = raw.cues.size();
    const qsizetype twoLine = std::ranges::count(raw.cues, 2, &RawCue::lineCount);
    return recorded >= 3 && static_cast<double>(twoLine) / static_cast<double>(recorded) > 0.7;
}

QList<store::TranscriptSegment> cuesOf(const RawCues &raw, bool bilingual, const ReadProgress &progress = {},
                                       qsizetype *withoutText = nullptr)
{
    QList<store::TranscriptSegment> cues;
    cues.reserve(raw.cues.size());
    QStringList kept;
    for (qsizetype index = 0; index < raw.cues.size(); ++index) {
        if (progress && index % 4096 == 4095 && !progress(double(index) / double(raw.cues.size())))
            return {};
        const RawCue &cue = raw.cues[index];
        kept.clear();
        for (qsizetype i = cue.firstLine; i < cue.firstLine + cue.lineCount; ++i) {
            const QStringView line = raw.lines[i];
            QString cleaned = line.contains(u'<') ? trimmedSpacesAndTabs(withoutMarkup(line)) : trimmedSpacesAndTabs(line);
            if (!cleaned.isEmpty())
                kept.append(std::move(cleaned));
        }
        if (kept.isEmpty()) {
            if (withoutText)
                ++*withoutText;
            continue;
        }
        // A cue that ends before it starts is kept, shown for no time rather than lost.
        store::TranscriptSegment segment = store::TranscriptSegment::make(
            cue.start, std::max(cue.start, cue.end), kept.size() == 1 ? kept.first() : kept.join(u' '));
        if (bilingual && kept.size() >= 2) {
            segment.text = kept.first();
            segment.translation = kept.sliced(1).join(u' ');
        }
        cues.append(std::move(segment));
    }
    sortByStart(cues);
    return cues;
}

} // namespace

QList<store::TranscriptSegment> parseSubtitles(const QString &text, bool bilingual)
{
    return cuesOf(rawCues(text), bilingual);
}

bool looksBilingual(const QString &text)
{
    return isBilingual(rawCues(text));
}

std::optional<SubtitleText> readSubtitleText(const QString &text, const std::function<bool(double)> &progress)
{
    // The lines take most of the time; the cues are made in the rest.
    constexpr double linesShare = 0.6;
    bool stopped = false;
    const auto part = [&](double from, double share) -> ReadProgress {
        if (!progress)
            return {};
        return [&, from, share](double fraction) { return !(stopped = !progress(from + share * fraction)); };
    };
    const RawCues raw = rawCues(text, part(0, linesShare));
    if (stopped)
        return std::nullopt;
    SubtitleText read{.cues = {}, .skipped = raw.unreadableBlocks};
    read.cues = cuesOf(raw, isBilingual(raw), part(linesShare, 1 - linesShare), &read.skipped);
    if (stopped)
        return std::nullopt;
    return read;
}

} // namespace qelo::subtitles
