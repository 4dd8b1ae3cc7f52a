#pragma once

#include "subtitles/SubtitleEditor.h"

#include <memory>

namespace qelo::subtitles::testing {

// A project in memory that counts how often the model writes its cues.
class CountingRecord : public MemorySubtitleRecord
{
public:
    int cueWrites = 0;
    void setCues(const CueList &value) override
    {
        ++cueWrites;
        MemorySubtitleRecord::setCues(value);
    }
};

inline store::TranscriptSegment cue(double start, double end, const QString &text,
                                    std::optional<QString> translation = std::nullopt)
{
    store::TranscriptSegment segment = store::TranscriptSegment::make(start, end, text);
    segment.translation = std::move(translation);
    segment.words = QList<store::TranscriptWord>{{text, start, end}};
    return segment;
}

inline QList<store::TranscriptSegment> threeCues()
{
    return {cue(1, 3, "one"), cue(4, 6, "two"), cue(7, 9, "three")};
}

// An editor over a record holding `cues`, with a clock the test moves by hand.
struct EditorFixture
{
    explicit EditorFixture(const QList<store::TranscriptSegment> &cues, double duration = 0)
    {
        record.cues = CueList::fromList(cues);
        record.storedDuration = duration;
        editor = std::make_unique<SubtitleEditor>(record, [this] { return now; });
    }

    const store::TranscriptSegment &at(qsizetype i) const { return editor->cues().at(i); }
    QUuid id(qsizetype i) const { return editor->cues().at(i).id; }

    double now = 1000;
    CountingRecord record;
    std::unique_ptr<SubtitleEditor> editor;
};

} // namespace qelo::subtitles::testing
