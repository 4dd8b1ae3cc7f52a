#include "subtitles/SubtitleEditor.h"
#include "subtitles/TranscriptSubtitles.h"
#include "subtitles/WaveformPeaks.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>

using namespace qelo;
using namespace qelo::subtitles;

namespace {

constexpr int trackLength = 10000;

QList<store::TranscriptSegment> longTrack()
{
    QList<store::TranscriptSegment> cues;
    cues.reserve(trackLength);
    for (int i = 0; i < trackLength; ++i) {
        store::TranscriptSegment cue = store::TranscriptSegment::make(
            i * 3.0, i * 3.0 + 2.5, QStringLiteral("第 %1 句字幕，and some words to read").arg(i));
        cue.translation = QStringLiteral("Subtitle line number %1").arg(i);
        cues.append(cue);
    }
    return cues;
}

// A 10,000-cue project with a clock that moves two seconds per edit, so every edit is its own undo step.
struct LongProject
{
    LongProject()
    {
        record.cues = CueList::fromList(longTrack());
        editor = std::make_unique<SubtitleEditor>(record, [this] { return now += 2; });
    }
    QUuid middle() const { return editor->cues()[trackLength / 2].id; }

    double now = 0;
    MemorySubtitleRecord record;
    std::unique_ptr<SubtitleEditor> editor;
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

} // namespace

static void textEdit(benchmark::State &state)
{
    LongProject project;
    int serial = 0;
    for (auto _ : state)
        project.editor->setText(project.middle(), QString::number(++serial));
}
BENCHMARK(textEdit)->Unit(benchmark::kMillisecond);

// The same edit written into a stored transcript, which encodes the whole segment list on every change.
static void textEditIntoStoredTranscript(benchmark::State &state)
{
    store::Transcript transcript(store::TranscriptKind::subtitle, QStringLiteral("Long"));
    transcript.setSegments(longTrack());
    TranscriptSubtitleRecord record(transcript);
    double now = 0;
    SubtitleEditor editor(record, [&now] { return now += 2; });
    const QUuid middle = editor.cues()[trackLength / 2].id;
    int serial = 0;
    for (auto _ : state)
        editor.setText(middle, QString::number(++serial));
}
BENCHMARK(textEditIntoStoredTranscript)->Unit(benchmark::kMillisecond);

static void split(benchmark::State &state)
{
    LongProject project;
    for (auto _ : state) {
        project.editor->splitCue(project.middle(), 0);
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(split)->Unit(benchmark::kMillisecond);

static void merge(benchmark::State &state)
{
    LongProject project;
    for (auto _ : state) {
        project.editor->mergeWithNext(project.middle());
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
    }
}
BENCHMARK(merge)->Unit(benchmark::kMillisecond);

static void undo(benchmark::State &state)
{
    LongProject project;
    for (auto _ : state) {
        state.PauseTiming();
        project.editor->setText(project.middle(), QString::number(project.now));
        state.ResumeTiming();
        project.editor->undo();
    }
}
BENCHMARK(undo)->Unit(benchmark::kMillisecond);

static void redo(benchmark::State &state)
{
    LongProject project;
    project.editor->setText(project.middle(), QStringLiteral("edited"));
    for (auto _ : state) {
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
        project.editor->redo();
    }
}
BENCHMARK(redo)->Unit(benchmark::kMillisecond);

// The heap the full undo history of a long track holds: 300 steps, each a different cue's text.
static void undoHistoryMemory(benchmark::State &state)
{
    for (auto _ : state) {
        LongProject project;
        const size_t before = heapInUse();
        for (int i = 0; i < SubtitleEditor::undoLimit; ++i)
            project.editor->setText(project.editor->cues()[i * 31].id, QStringLiteral("edit %1").arg(i));
        const size_t after = heapInUse();
        state.counters["snapshots"] = double(project.editor->undoDepth());
        state.counters["history_MB"] = double(after - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK(undoHistoryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peaks of two hours of 48 kHz stereo, decoded and reduced.
static void twoHourPeaks(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString media = dir.filePath("two-hours.flac");
    const int made = QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=220:sample_rate=48000:duration=7200", "-ac", "2",
                                                  "-c:a", "flac", "-compression_level", "0", media});
    if (made != 0) {
        state.SkipWithError("ffmpeg could not write the media");
        return;
    }
    for (auto _ : state) {
        const auto peaks = computePeaks(media);
        if (!peaks || peaks->size() < 719000) {
            state.SkipWithError("decoding failed");
            return;
        }
        state.counters["entries"] = double(peaks->size());
    }
}
BENCHMARK(twoHourPeaks)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
