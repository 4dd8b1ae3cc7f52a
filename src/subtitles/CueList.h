#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <iterator>
#include <optional>
#include <utility>

namespace qelo::subtitles {

// A list of cues that shares what did not change between its copies. The cues are held in chunks of a few
// dozen; a copy of the list shares every chunk, and an edit copies only the chunk it changes (and the short
// list of chunks). So copying the list costs a pointer per chunk, not per cue, which is what lets the undo
// history keep whole snapshots of long tracks, and lets two lists be compared chunk by chunk.
class CueList
{
    using Chunk = QList<store::TranscriptSegment>;

public:
    // Chunks are split when they grow past twice this.
    static constexpr qsizetype chunkSize = 128;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = store::TranscriptSegment;
        using difference_type = qsizetype;
        using pointer = const store::TranscriptSegment *;
        using reference = const store::TranscriptSegment &;

        const_iterator() = default;
        const_iterator(const CueList *list, qsizetype index) : m_list(list) { moveTo(index); }
        reference operator*() const { return m_list->m_chunks.at(m_chunk).at(m_offset); }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator &operator++()
        {
            ++m_index;
            if (++m_offset == m_list->m_chunks.at(m_chunk).size() && m_chunk + 1 < m_list->m_chunks.size()) {
                ++m_chunk;
                m_offset = 0;
            }
            return *this;
        }
        const_iterator operator++(int) { const_iterator old = *this; ++*this; return old; }
        const_iterator &operator--() { return *this -= 1; }
        const_iterator operator--(int) { const_iterator old = *this; --*this; return old; }
        const_iterator &operator+=(difference_type n) { moveTo(m_index + n); return *this; }
        const_iterator &operator-=(difference_type n) { moveTo(m_index - n); return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_index - b.m_index; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_index <=> b.m_index; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_index == b.m_index; }

    private:
        void moveTo(qsizetype index)
        {
            m_index = index;
            std::tie(m_chunk, m_offset) = m_list->locate(index);
        }

        const CueList *m_list = nullptr;
        qsizetype m_index = 0;
        qsizetype m_chunk = 0;
        qsizetype m_offset = 0;
    };

    CueList() = default;
    static CueList fromList(const QList<store::TranscriptSegment> &cues);
    QList<store::TranscriptSegment> toList() const;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const store::TranscriptSegment &at(qsizetype i) const
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks.at(chunk).at(offset);
    }
    const store::TranscriptSegment &operator[](qsizetype i) const { return at(i); }
    const store::TranscriptSegment &first() const { return at(0); }
    const store::TranscriptSegment &last() const { return at(size() - 1); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_size); }

    // The cue at `i`, its chunk copied first when another list shares it.
    store::TranscriptSegment &edit(qsizetype i);
    void insert(qsizetype i, store::TranscriptSegment cue);
    void append(store::TranscriptSegment cue) { insert(m_size, std::move(cue)); }
    void removeAt(qsizetype i);
    // Ascending start; cues with equal starts keep their order.
    void sortByStart();

    // How many cues at the front, and then at the back, the two lists hold alike (never more in all than the
    // shorter one holds). Chunks the lists share are passed over whole.
    static std::pair<qsizetype, qsizetype> commonEnds(const CueList &a, const CueList &b);

    friend bool operator==(const CueList &a, const CueList &b);

private:
    // The chunk holding cue `i` and the cue's place in it; the end of the list is one past the last chunk's end.
    std::pair<qsizetype, qsizetype> locate(qsizetype i) const;
    void shiftStarts(qsizetype fromChunk, qsizetype by);

    QList<Chunk> m_chunks;
    // The index of each chunk's first cue.
    QList<qsizetype> m_starts;
    qsizetype m_size = 0;
};

// True when the cue has a translation that is not empty.
inline bool isTranslatedCue(const store::TranscriptSegment &cue)
{
    return cue.translation && !cue.translation->isEmpty();
}
// True when some cue has a translation that is not empty.
bool hasTranslatedCue(const CueList &cues);
// The cues' texts, one line per cue.
QString joinedCueText(const CueList &cues);
// The cues' translations, one line per cue (empty for a cue without one); none when no cue has a translation.
std::optional<QString> joinedCueTranslations(const CueList &cues);

} // namespace qelo::subtitles
