#include "subtitles/CueList.h"

#include <algorithm>

namespace qelo::subtitles {

namespace {

template <typename Field>
QString joinedLines(const CueList &cues, Field field)
{
    qsizetype length = std::max<qsizetype>(cues.size() - 1, 0);
    for (const store::TranscriptSegment &cue : cues)
        length += field(cue).size();
    QString out;
    out.reserve(length);
    for (qsizetype i = 0; i < cues.size(); ++i) {
        if (i > 0)
            out += u'\n';
        out += field(cues[i]);
    }
    return out;
}

} // namespace

CueList CueList::fromList(const QList<store::TranscriptSegment> &cues)
{
    CueList list;
    list.m_cues.reserve(cues.size());
    for (const store::TranscriptSegment &cue : cues)
        list.append(cue);
    return list;
}

QList<store::TranscriptSegment> CueList::toList() const
{
    return QList<store::TranscriptSegment>(begin(), end());
}

void CueList::sortByStart()
{
    const auto byStart = [](const Handle &a, const Handle &b) { return a->segment.start < b->segment.start; };
    if (!std::is_sorted(m_cues.cbegin(), m_cues.cend(), byStart))
        std::stable_sort(m_cues.begin(), m_cues.end(), byStart);
}

bool operator==(const CueList &a, const CueList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const CueList::Shared *x = a.m_cues[i].constData();
        const CueList::Shared *y = b.m_cues[i].constData();
        if (x != y && !(x->segment == y->segment))
            return false;
    }
    return true;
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
    static const QString none;
    return joinedLines(cues, [](const store::TranscriptSegment &cue) -> const QString & {
        return cue.translation ? *cue.translation : none;
    });
}

} // namespace qelo::subtitles
