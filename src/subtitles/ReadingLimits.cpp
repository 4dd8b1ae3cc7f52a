/*
 * Turns recognised segments into subtitle cues that fit a line length, and gives the measures that
 * go with this: visible characters, reading speed and line splits. subtitleCues takes each segment
 * by itself, gets timed pieces from its word timings or from chunkText, strips their trailing
 * punctuation, and makes a cue of each or stretches the one before. Limits are counted in grapheme
 * clusters, not in UTF-16 units. chunkText works on a CharacterRun, whose running sums save it
 * from scanning long text again at each cut.
 */
#include "subtitles/ReadingLimits.h"

#include "common/CjkText.h"
#include "common/ScriptKind.h"
#include "subtitles/Characters.h"

#include <algorithm>

namespace qelo::subtitles {

namespace {

using common::isSpaceOrTab;
using common::trimmedSpacesAndTabs;

constexpr QStringView trailingMarks = u"，。、；,.;";
constexpr QStringView chunkMarks = u"，。！？；、,.!?;：:";

bool isVisible(const QString &character)
{
    return !isWhitespaceCharacter(character) && !isPunctuationCharacter(character);
}

// The text being chunked, as characters that are only ever added at the back and taken from the front,
// with running sums that answer isCJKText and "holds a visible character" for the current run at once.
class CharacterRun
{
public:
    qsizetype size() const { return m_chars.size() - m_begin; }
    bool isEmpty() const { return size() == 0; }
    const QString &at(qsizetype i) const { return m_chars[m_begin + i]; }
    const QString &back() const { return m_chars.back(); }

    // Each sum list starts with a 0 and so has one entry more than there are characters; the
    // difference of two entries counts what lies between them. Only letters and marks enter the
    // CJK share, so digits, spaces and punctuation do not dilute it.
    void append(const QString &character)
    {
        qsizetype letters = 0;
        qsizetype cjk = 0;
        for (char32_t scalar : QStringView(character).toUcs4()) {
            if (QChar::isLetter(scalar) || QChar::isMark(scalar)) {
                ++letters;
                cjk += common::isCJK(scalar) ? 1 : 0;
            }
        }
        m_chars.append(character);
        m_letters.append(m_letters.back() + letters);
        m_cjk.append(m_cjk.back() + cjk);
        m_visible.append(m_visible.back() + (isVisible(character) ? 1 : 0));
    }
    // All four lists shrink together to stay in step. The run must not be empty, or a character
    // already taken from the front would be removed.
    void dropBack()
    {
        m_chars.removeLast();
        m_letters.removeLast();
        m_cjk.removeLast();
        m_visible.removeLast();
    }
    // Only the start index moves, so taking a chunk off costs the same whatever its length, and
    // the sums stay valid because they are read as differences.
    void dropFront(qsizetype count) { m_begin += count; }

    // The same answer as isCJKText of the run's text.
    bool isCJK() const
    {
        const qsizetype letters = m_letters.back() - m_letters[m_begin];
        // More than 40 percent of the letters and marks must be CJK: 2 of 5 is not enough, 3 of 5
        // is. A run without letters is not CJK, which also avoids a division by zero.
        return letters > 0 && double(m_cjk.back() - m_cjk[m_begin]) / double(letters) > 0.4;
    }
    // `from` counts from the run's start and may equal size(), which gives false.
    bool holdsVisibleFrom(qsizetype from) const { return m_visible.back() - m_visible[m_begin + from] > 0; }

    QString text(qsizetype from, qsizetype to) const
    {
        QString out;
        for (qsizetype i = from; i < to; ++i)
            out += at(i);
        return out;
    }
    void trimFront()
    {
        while (!isEmpty() && isSpaceOrTab(at(0)))
            ++m_begin;
    }
    void trimBack()
    {
        while (!isEmpty() && isSpaceOrTab(back()))
            dropBack();
    }

private:
    QStringList m_chars;
    QList<qsizetype> m_letters{0};
    QList<qsizetype> m_cjk{0};
    QList<qsizetype> m_visible{0};
    qsizetype m_begin = 0;
};

// The pieces of the text, each ending after a chunk mark (the last one maybe without), as ranges of its
// characters.
QList<std::pair<qsizetype, qsizetype>> piecesAtMarks(const QStringList &chars)
{
    QList<std::pair<qsizetype, qsizetype>> pieces;
    qsizetype from = 0;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        // Each mark closes its own piece: "a,b!" gives the ranges 0 to 2 and 2 to 4.
        if (chunkMarks.contains(chars[i])) {
            pieces.append({from, i + 1});
            from = i + 1;
        }
    }
    if (from < chars.size())
        pieces.append({from, chars.size()});
    return pieces;
}

// The cut splitLine makes in the run: at `limit` for CJK text, else at the last space before it when that
// space lies past a third of the limit.
qsizetype splitPoint(const CharacterRun &run, qsizetype limit)
{
    const qsizetype n = run.size();
    qsizetype cut = limit;
    if (!run.isCJK()) {
        // Only the nearest space is tried, since earlier ones lie even closer to the start. With a
        // limit of 42, a space at 15 or later becomes the cut; one at 14 or before is passed over
        // and the cut stays at 42.
        for (qsizetype p = std::min(n, limit) - 1; p >= 0; --p) {
            if (run.at(p) == u" ") {
                if (p > limit / 3)
                    cut = p;
                break;
            }
        }
    }
    return std::min(cut, n);
}

// At least 1, so a chunk of white space still gets some time and the total that piecesFromText
// divides by is not zero.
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

// jobs::cues does the cutting; only text and times are kept, and subtitleCues puts the speaker
// back.
QList<Piece> piecesFromWords(const store::TranscriptSegment &segment, int base, double maxDuration)
{
    QList<Piece> pieces;
    for (const auto &cue : jobs::cues({segment}, base, false, maxDuration))
        pieces.append(Piece{cue.text, cue.start, cue.end});
    return pieces;
}

// Shares the segment's time among the chunks by weight, each starting where the one before ends. A
// segment from 10 to 16 seconds with chunks of weight 20 and 10 gives 10 to 14 and 14 to 16.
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
        // The last chunk takes the segment's own end, so rounding in the sums cannot leave it
        // short or long.
        const double end = last ? segment.end : t + span * double(chunkWeight(chunks[i])) / double(total);
        pieces.append(Piece{chunks[i], t, end});
        t = end;
    }
    return pieces;
}

} // namespace

qsizetype visibleCharacterCount(const QString &text)
{
    const QStringList chars = characters(text);
    return std::count_if(chars.cbegin(), chars.cend(), [](const QString &c) {
        return !isWhitespaceCharacter(c) && !isPunctuationCharacter(c);
    });
}

double readingSpeedLimit(const QString &text)
{
    // This test comes first, so mixed text that counts as CJK gets 9 even when it also holds
    // Korean.
    if (isCJKText(text))
        return 9;
    return detectScript(text) == ScriptKind::korean ? 12 : 20;
}

QString trimTrailingPunctuation(const QString &text)
{
    QString result = text.trimmed();
    // Marks go one at a time until another character is met: "Well.," becomes "Well", while
    // "Really?" keeps its mark. Text made only of these marks becomes empty, a case subtitleCues
    // checks for.
    while (!result.isEmpty() && trailingMarks.contains(result.back()))
        result.chop(1);
    return trimmedSpacesAndTabs(result);
}

// Expects text longer than the limit: shorter text that is not CJK is still cut at its last space
// when that lies past a third of the limit.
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
    // A limit of 0 would put the cut at 0, and the loop that cuts the run would never shorten it.
    limit = std::max<qsizetype>(limit, 1);
    const QStringList chars = characters(text);
    // Text that fits comes back untrimmed, and empty text gives a list of one empty string.
    if (chars.size() <= limit)
        return {text};
    // The current chunk is a run of characters: a piece is joined to it as joinCueText joins texts (spaces
    // and tabs trimmed at the seam, one space between them unless a side of the seam is CJK or the piece
    // opens with punctuation), and cut from its front as splitLine cuts.
    QStringList out;
    CharacterRun cur;
    const auto appendTrimmed = [&](qsizetype from, qsizetype to) {
        while (from < to && isSpaceOrTab(chars[from]))
            ++from;
        while (to > from && isSpaceOrTab(chars[to - 1]))
            --to;
        for (qsizetype i = from; i < to; ++i)
            cur.append(chars[i]);
    };
    const auto firstKept = [&](qsizetype from, qsizetype to) {
        while (from < to && isSpaceOrTab(chars[from]))
            ++from;
        return from;
    };
    for (const auto &[from, to] : piecesAtMarks(chars)) {
        const qsizetype start = firstKept(from, to);
        // The piece is measured without its outer spaces, so the joined length is known before
        // anything is appended.
        qsizetype pieceLength = to - start;
        while (pieceLength > 0 && isSpaceOrTab(chars[start + pieceLength - 1]))
            --pieceLength;
        cur.trimBack();
        bool spaced = false;
        if (!cur.isEmpty() && pieceLength > 0) {
            const char32_t seamLeft = common::lastScalar(cur.back());
            const char32_t seamRight = common::firstScalar(chars[start]);
            spaced = !common::isCJK(seamLeft) && !common::isCJK(seamRight)
                     && !QChar::isPunct(seamRight);
        }
        const qsizetype joinedLength = cur.size() + (spaced ? 1 : 0) + pieceLength;
        // With a limit of 10, a run of 6 and a piece of 4 that needs a space make 11, so the run
        // goes out as a chunk and the piece starts a new one. The space is then left out, as there
        // is no seam.
        if (!cur.isEmpty() && joinedLength > limit) {
            out.append(cur.text(0, cur.size()));
            cur.dropFront(cur.size());
        } else if (spaced) {
            cur.append(QStringLiteral(" "));
        }
        appendTrimmed(from, to);
        cur.trimFront();
        // Entered only for a piece that is by itself longer than the limit, since a join that
        // would overflow was refused above. The tail stays in the run, where the next piece may
        // still join it.
        while (cur.size() > limit) {
            const qsizetype cut = splitPoint(cur, limit);
            qsizetype tailStart = cut;
            while (tailStart < cur.size() && isSpaceOrTab(cur.at(tailStart)))
                ++tailStart;
            // A tail without a visible character stays on its chunk: with a limit of 10, ten
            // letters and a comma go out together as 11 characters.
            if (!cur.holdsVisibleFrom(tailStart))
                break;
            qsizetype headEnd = cut;
            while (headEnd > 0 && isSpaceOrTab(cur.at(headEnd - 1)))
                --headEnd;
            out.append(cur.text(0, headEnd));
            cur.dropFront(tailStart);
        }
    }
    cur.trimFront();
    cur.trimBack();
    if (!cur.isEmpty())
        out.append(cur.text(0, cur.size()));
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
        // Word timings matter only when the segment has to be cut; one that fits becomes a single
        // piece with its own start and end. Without words, a segment too long only in time also
        // stays whole, because chunkText looks at length alone.
        const bool tooLong = characters(text).size() > limit || segment.end - segment.start > maxDuration;
        const QList<Piece> pieces = hasWords && tooLong ? piecesFromWords(segment, base, maxDuration)
                                                        : piecesFromText(segment, text, limit);
        const qsizetype before = result.size();
        for (const Piece &piece : pieces) {
            const QString clean = trimTrailingPunctuation(piece.text);
            // A cue lasts at least 0.2 seconds: a piece from 3.0 to 3.05 becomes 3.0 to 3.2.
            if (!clean.isEmpty()) {
                store::TranscriptSegment cue =
                    store::TranscriptSegment::make(piece.start, std::max(piece.end, piece.start + 0.2), clean);
                cue.speaker = segment.speaker;
                result.append(std::move(cue));
            } else if (result.size() > before) {
                // A piece of punctuation alone gives its time to the cue before it. The test
                // against `before` limits this to cues of the same segment; with none yet, the
                // piece is dropped.
                result.last().end = piece.end;
            }
        }
    }
    return result;
}

} // namespace qelo::subtitles
