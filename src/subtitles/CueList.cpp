/*
 * Keeps cues in chunks beside a list of each chunk's first index, so a position is found by binary
 * search and an edit touches one chunk. A change of length has to update three things together:
 * the chunk, the starts of the chunks after it, and the total size. Comparison relies on Qt's
 * implicit sharing: two chunks with the same data pointer and size are equal without a look at
 * their cues.
 */
#include "subtitles/CueList.h"

#include <algorithm>

namespace qelo::subtitles {

namespace {

template <typename Field>
QString joinedLines(const CueList &cues, Field field)
{
    // One line break between neighbours, so one fewer than the cues; the max keeps an empty list
    // from giving -1.
    qsizetype length = std::max<qsizetype>(cues.size() - 1, 0);
    for (const store::TranscriptSegment &cue : cues)
        length += field(cue).size();
    QString out;
    out.reserve(length);
    bool first = true;
    for (const store::TranscriptSegment &cue : cues) {
        if (!std::exchange(first, false))
            out += u'\n';
        out += field(cue);
    }
    return out;
}

bool byStart(const store::TranscriptSegment &a, const store::TranscriptSegment &b)
{
    return a.start < b.start;
}

} // namespace

CueList CueList::fromList(const QList<store::TranscriptSegment> &cues)
{
    CueList list;
    list.m_size = cues.size();
    list.m_chunks.reserve(cues.size() / chunkSize + 1);
    list.m_starts.reserve(cues.size() / chunkSize + 1);
    for (qsizetype start = 0; start < cues.size(); start += chunkSize) {
        list.m_starts.append(start);
        list.m_chunks.append(cues.mid(start, chunkSize));
    }
    return list;
}

QList<store::TranscriptSegment> CueList::toList() const
{
    QList<store::TranscriptSegment> out;
    out.reserve(m_size);
    for (const Chunk &chunk : m_chunks)
        out.append(chunk);
    return out;
}

std::pair<qsizetype, qsizetype> CueList::locate(qsizetype i) const
{
    if (m_chunks.isEmpty())
        return {0, 0};
    // At the end the offset is counted on from the last chunk's size, so i == m_size gives one
    // past its last cue, which insert and end() need.
    if (i >= m_size)
        return {m_chunks.size() - 1, m_chunks.last().size() + (i - m_size)};
    // upper_bound finds the first chunk that starts after i, so the chunk before it holds i. With
    // starts 0, 128, 256 and i = 130 it finds index 2, which gives chunk 1 and offset 2.
    const qsizetype chunk = std::upper_bound(m_starts.cbegin(), m_starts.cend(), i) - m_starts.cbegin() - 1;
    return {chunk, i - m_starts.at(chunk)};
}

void CueList::shiftStarts(qsizetype fromChunk, qsizetype by)
{
    for (qsizetype c = fromChunk; c < m_starts.size(); ++c)
        m_starts[c] += by;
}

store::TranscriptSegment &CueList::edit(qsizetype i)
{
    const auto [chunk, offset] = locate(i);
    return m_chunks[chunk][offset];
}

void CueList::insert(qsizetype i, store::TranscriptSegment cue)
{
    if (m_chunks.isEmpty()) {
        m_chunks.append(Chunk{std::move(cue)});
        m_starts.append(0);
        m_size = 1;
        return;
    }
    auto [chunk, offset] = locate(i);
    // A cue at a chunk's edge goes at the end of the chunk before it, which keeps appends in the last chunk.
    if (offset == 0 && chunk > 0) {
        --chunk;
        offset = m_chunks.at(chunk).size();
    }
    Chunk &target = m_chunks[chunk];
    target.insert(offset, std::move(cue));
    ++m_size;
    shiftStarts(chunk + 1, 1);
    // A chunk that reaches 257 cues keeps 128 and passes 129 to a new chunk, which starts 128
    // after it. Later starts already count the new cue, so the split leaves them alone. `target`
    // must not be used after m_chunks.insert, which can move the chunks.
    if (target.size() > 2 * chunkSize) {
        const qsizetype half = target.size() / 2;
        Chunk tail = target.sliced(half);
        target.resize(half);
        m_chunks.insert(chunk + 1, std::move(tail));
        m_starts.insert(chunk + 1, m_starts.at(chunk) + half);
    }
}

void CueList::removeAt(qsizetype i)
{
    const auto [chunk, offset] = locate(i);
    m_chunks[chunk].removeAt(offset);
    --m_size;
    shiftStarts(chunk + 1, -1);
    // No empty chunk may stay: the iterator steps to offset 0 of the next chunk and expects a cue
    // there.
    if (m_chunks.at(chunk).isEmpty()) {
        m_chunks.removeAt(chunk);
        m_starts.removeAt(chunk);
    }
}

void CueList::sortByStart()
{
    // A list already in order is left alone, so its chunks stay shared with its copies; sorting
    // rebuilds every chunk.
    if (std::is_sorted(begin(), end(), byStart))
        return;
    QList<store::TranscriptSegment> all = toList();
    std::stable_sort(all.begin(), all.end(), byStart);
    *this = fromList(all);
}

std::pair<qsizetype, qsizetype> CueList::commonEnds(const CueList &a, const CueList &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    const auto sameChunk = [](const Chunk &x, const Chunk &y) {
        return x.constData() == y.constData() && x.size() == y.size();
    };
    qsizetype front = 0;
    for (qsizetype c = 0; c < a.m_chunks.size() && c < b.m_chunks.size(); ++c) {
        if (a.m_starts.at(c) != b.m_starts.at(c) || !sameChunk(a.m_chunks.at(c), b.m_chunks.at(c)))
            break;
        front += a.m_chunks.at(c).size();
    }
    // From the first chunk that is not shared, cues are compared by value, which still matches
    // equal cues in chunks that were copied or divided differently.
    while (front < shorter && a.at(front) == b.at(front))
        ++front;

    qsizetype back = 0;
    for (qsizetype ca = a.m_chunks.size() - 1, cb = b.m_chunks.size() - 1; ca >= 0 && cb >= 0; --ca, --cb) {
        // The size test keeps the two ends from counting a cue twice. For two copies of one
        // 128-cue list, front is already 128, so the chunk is refused here and back stays 0.
        if (!sameChunk(a.m_chunks.at(ca), b.m_chunks.at(cb)) || front + back + a.m_chunks.at(ca).size() > shorter)
            break;
        back += a.m_chunks.at(ca).size();
    }
    while (front + back < shorter && a.at(a.size() - 1 - back) == b.at(b.size() - 1 - back))
        ++back;
    return {front, back};
}

bool operator==(const CueList &a, const CueList &b)
{
    if (a.size() != b.size())
        return false;
    const auto [front, back] = CueList::commonEnds(a, b);
    return front + back == a.size();
}

QString joinedCueText(const CueList &cues)
{
    return joinedLines(cues, [](const store::TranscriptSegment &cue) -> const QString & { return cue.text; });
}

bool hasTranslatedCue(const CueList &cues)
{
    return std::any_of(cues.begin(), cues.end(), isTranslatedCue);
}

std::optional<QString> joinedCueTranslations(const CueList &cues)
{
    if (!hasTranslatedCue(cues))
        return std::nullopt;
    // Static because the lambda returns a reference, which must outlive the call.
    static const QString none;
    return joinedLines(cues, [](const store::TranscriptSegment &cue) -> const QString & {
        return cue.translation ? *cue.translation : none;
    });
}

} // namespace qelo::subtitles
