#pragma once

#include "store/TranscriptSegment.h"

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>

#include <iterator>
#include <optional>

namespace qelo::subtitles {

// A list of cues that shares unchanged cues between its copies: each cue is held once and copied only when a
// copy of the list edits it. Copying the list costs one pointer per cue, which is what lets the undo history
// keep whole snapshots of long tracks.
class CueList
{
    struct Shared : QSharedData
    {
        explicit Shared(store::TranscriptSegment cue) : segment(std::move(cue)) {}
        store::TranscriptSegment segment;
    };
    using Handle = QSharedDataPointer<Shared>;

public:
    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = store::TranscriptSegment;
        using difference_type = qsizetype;
        using pointer = const store::TranscriptSegment *;
        using reference = const store::TranscriptSegment &;

        const_iterator() = default;
        explicit const_iterator(QList<Handle>::const_iterator it) : m_it(it) {}
        reference operator*() const { return (*m_it)->segment; }
        pointer operator->() const { return &(*m_it)->segment; }
        reference operator[](difference_type n) const { return m_it[n]->segment; }
        const_iterator &operator++() { ++m_it; return *this; }
        const_iterator operator++(int) { return const_iterator(m_it++); }
        const_iterator &operator--() { --m_it; return *this; }
        const_iterator operator--(int) { return const_iterator(m_it--); }
        const_iterator &operator+=(difference_type n) { m_it += n; return *this; }
        const_iterator &operator-=(difference_type n) { m_it -= n; return *this; }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a.m_it - b.m_it; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a.m_it <=> b.m_it; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_it == b.m_it; }

    private:
        QList<Handle>::const_iterator m_it;
    };

    CueList() = default;
    static CueList fromList(const QList<store::TranscriptSegment> &cues);
    QList<store::TranscriptSegment> toList() const;

    qsizetype size() const { return m_cues.size(); }
    bool isEmpty() const { return m_cues.isEmpty(); }
    const store::TranscriptSegment &at(qsizetype i) const { return m_cues.at(i)->segment; }
    const store::TranscriptSegment &operator[](qsizetype i) const { return at(i); }
    const store::TranscriptSegment &first() const { return at(0); }
    const store::TranscriptSegment &last() const { return at(size() - 1); }
    // True when this list and `other` hold the very same cue object at `i` (so it cannot differ).
    bool sharesCueAt(const CueList &other, qsizetype i) const
    {
        return m_cues.at(i).constData() == other.m_cues.at(i).constData();
    }
    const_iterator begin() const { return const_iterator(m_cues.cbegin()); }
    const_iterator end() const { return const_iterator(m_cues.cend()); }

    // The cue at `i`, copied first when another list shares it.
    store::TranscriptSegment &edit(qsizetype i) { return m_cues[i]->segment; }
    void insert(qsizetype i, store::TranscriptSegment cue) { m_cues.insert(i, Handle(new Shared(std::move(cue)))); }
    void append(store::TranscriptSegment cue) { m_cues.append(Handle(new Shared(std::move(cue)))); }
    void removeAt(qsizetype i) { m_cues.removeAt(i); }
    // Ascending start; cues with equal starts keep their order.
    void sortByStart();

    friend bool operator==(const CueList &a, const CueList &b);

private:
    QList<Handle> m_cues;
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
