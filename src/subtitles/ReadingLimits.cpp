#include "subtitles/ReadingLimits.h"

#include "common/CjkText.h"
#include "subtitles/Characters.h"
#include "text/ChineseScript.h"

#include <algorithm>

namespace qelo::subtitles {

namespace {

using common::trimmedSpacesAndTabs;

constexpr QStringView trailingMarks = u"，。、；,.;";
constexpr QStringView chunkMarks = u"，。！？；、,.!?;：:";

bool isKoreanText(const QString &text)
{
    return qelo::text::detectScript(text) == qelo::text::ScriptKind::korean;
}

bool keepsBaseLength(const QString &text)
{
    return isCJKText(text) || isKoreanText(text);
}

bool holdsVisibleCharacter(const QString &text)
{
    const QStringList chars = characters(text);
    return std::any_of(chars.cbegin(), chars.cend(), [](const QString &c) {
        return !isWhitespaceCharacter(c) && !isPunctuationCharacter(c);
    });
}

QStringList piecesAtMarks(const QString &text)
{
    QStringList pieces;
    QString current;
    for (const QString &c : characters(text)) {
        current += c;
        if (chunkMarks.contains(c)) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

qsizetype chunkWeight(const QString &chunk)
{
    const QStringList chars = characters(chunk);
    const qsizetype weight = std::count_if(chars.cbegin(), chars.cend(),
                                           [](const QString &c) { return !isWhitespaceCharacter(c); });
    return std::max<qsizetype>(weight, 1);
}

struct Piece
{
    QString text;
    double start = 0;
    double end = 0;
};

QList<Piece> piecesFromWords(const store::TranscriptSegment &segment, int base, double maxDuration)
{
    QList<Piece> pieces;
    for (const auto &cue : jobs::cues({segment}, base, false, maxDuration))
        pieces.append(Piece{cue.text, cue.start, cue.end});
    return pieces;
}

QList<Piece> piecesFromText(const store::TranscriptSegment &segment, const QString &text, qsizetype limit)
{
    const QStringList chunks = chunkText(text, limit);
    qsizetype total = 0;
    for (const QString &chunk : chunks)
        total += chunkWeight(chunk);
    QList<Piece> pieces;
    double t = segment.start;
    const double span = segment.end - segment.start;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const bool last = i == chunks.size() - 1;
        const double end = last ? segment.end : t + span * double(chunkWeight(chunks[i])) / double(total);
        pieces.append(Piece{chunks[i], t, end});
        t = end;
    }
    return pieces;
}

} // namespace

int usableLineBase(int base)
{
    return std::max(base, 1);
}

qsizetype visibleCharacterCount(const QString &text)
{
    const QStringList chars = characters(text);
    return std::count_if(chars.cbegin(), chars.cend(), [](const QString &c) {
        return !isWhitespaceCharacter(c) && !isPunctuationCharacter(c);
    });
}

double readingSpeedLimit(const QString &text)
{
    if (isCJKText(text))
        return 9;
    return isKoreanText(text) ? 12 : 20;
}

qsizetype maxLineLength(const QString &text, int base)
{
    base = usableLineBase(base);
    if (keepsBaseLength(text))
        return base;
    return static_cast<qsizetype>(static_cast<double>(base) * 2.3);
}

QString trimTrailingPunctuation(const QString &text)
{
    QString result = text.trimmed();
    while (!result.isEmpty() && trailingMarks.contains(result.back()))
        result.chop(1);
    return trimmedSpacesAndTabs(result);
}

std::pair<QString, QString> splitLine(const QString &text, qsizetype limit)
{
    limit = std::max<qsizetype>(limit, 1);
    const QStringList chars = characters(text);
    const qsizetype n = chars.size();
    qsizetype cut = limit;
    if (!isCJKText(text)) {
        for (qsizetype p = std::min(n, limit) - 1; p >= 0; --p) {
            if (chars[p] == u" ") {
                if (p > limit / 3)
                    cut = p;
                break;
            }
        }
    }
    cut = std::min(cut, n);
    return {trimmedSpacesAndTabs(chars.mid(0, cut).join(QString())),
            trimmedSpacesAndTabs(chars.mid(cut).join(QString()))};
}

QStringList chunkText(const QString &text, qsizetype limit)
{
    limit = std::max<qsizetype>(limit, 1);
    if (characters(text).size() <= limit)
        return {text};
    QStringList out;
    QString cur;
    for (const QString &piece : piecesAtMarks(text)) {
        const QString joined = common::joinCueText(cur, piece);
        if (!cur.isEmpty() && characters(joined).size() > limit) {
            out.append(cur);
            cur = trimmedSpacesAndTabs(piece);
        } else {
            cur = joined;
        }
        while (characters(cur).size() > limit) {
            auto [head, tail] = splitLine(cur, limit);
            if (!holdsVisibleCharacter(tail))
                break;
            out.append(head);
            cur = tail;
        }
    }
    if (!trimmedSpacesAndTabs(cur).isEmpty())
        out.append(cur);
    return out;
}

QList<store::TranscriptSegment> subtitleCues(const QList<store::TranscriptSegment> &segments, int base,
                                             double maxDuration)
{
    base = usableLineBase(base);
    QList<store::TranscriptSegment> result;
    for (const store::TranscriptSegment &segment : segments) {
        const QString text = segment.text.trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype limit = maxLineLength(text, base);
        const bool hasWords = segment.words && !segment.words->isEmpty();
        const bool tooLong = characters(text).size() > limit || segment.end - segment.start > maxDuration;
        const QList<Piece> pieces = hasWords && tooLong ? piecesFromWords(segment, base, maxDuration)
                                                        : piecesFromText(segment, text, limit);
        const qsizetype before = result.size();
        for (const Piece &piece : pieces) {
            const QString clean = trimTrailingPunctuation(piece.text);
            if (!clean.isEmpty()) {
                store::TranscriptSegment cue =
                    store::TranscriptSegment::make(piece.start, std::max(piece.end, piece.start + 0.2), clean);
                cue.speaker = segment.speaker;
                result.append(std::move(cue));
            } else if (result.size() > before) {
                result.last().end = piece.end;
            }
        }
    }
    return result;
}

} // namespace qelo::subtitles
