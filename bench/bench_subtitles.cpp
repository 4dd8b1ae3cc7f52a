#include "common/TimeText.h"
#include "subtitles/ReadingLimits.h"
#include "subtitles/SubtitleEditor.h"
#include "subtitles/SubtitleParser.h"
#include "subtitles/TranscriptSubtitles.h"
#include "subtitles/WaveformPeaks.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <optional>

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

// Where the editor writes its cues: a plain record, or a transcript of the store as the subtitle screen uses
// (each edit then also writes the cue list, text and translations into the record; saving is not timed).
enum class Road { memory, storedTranscript };

// A 10,000-cue project with a clock that moves two seconds per edit, so every edit is its own undo step.
struct LongProject
{
    explicit LongProject(Road road = Road::memory)
    {
        SubtitleRecord *record = &memory;
        if (road == Road::memory) {
            memory.cues = CueList::fromList(longTrack());
        } else {
            transcript.setSegments(longTrack());
            stored = std::make_unique<TranscriptSubtitleRecord>(transcript);
            record = stored.get();
        }
        editor = std::make_unique<SubtitleEditor>(*record, [this] { return now += 2; });
    }
    QUuid middle() const { return editor->cues()[trackLength / 2].id; }

    double now = 0;
    MemorySubtitleRecord memory;
    store::Transcript transcript{store::TranscriptKind::subtitle, QStringLiteral("Long")};
    std::unique_ptr<TranscriptSubtitleRecord> stored;
    std::unique_ptr<SubtitleEditor> editor;
};

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A field of /proc/self/status in bytes (given there in kB).
size_t statusBytes(QByteArrayView field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

size_t peakResidentSize()
{
    return statusBytes("VmHWM:");
}

// Starts measuring the resident peak afresh; the resident size it starts from, or none where the kernel
// does not let the peak be reset.
std::optional<size_t> resetPeakResidentSize()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return std::nullopt;
    clear.close();
    return statusBytes("VmRSS:");
}

// Decoder state, the reducer's 10 ms levels and the result: a few MB, whatever the length.
constexpr double peaksMemoryLimitMB = 32;

} // namespace

static void textEdit(benchmark::State &state, Road road)
{
    LongProject project(road);
    int serial = 0;
    for (auto _ : state)
        project.editor->setText(project.middle(), QString::number(++serial));
}
BENCHMARK_CAPTURE(textEdit, memory, Road::memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(textEdit, storedTranscript, Road::storedTranscript)->Unit(benchmark::kMillisecond);

static void split(benchmark::State &state, Road road)
{
    LongProject project(road);
    for (auto _ : state) {
        project.editor->splitCue(project.middle(), 0);
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(split, memory, Road::memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(split, storedTranscript, Road::storedTranscript)->Unit(benchmark::kMillisecond);

static void merge(benchmark::State &state, Road road)
{
    LongProject project(road);
    for (auto _ : state) {
        project.editor->mergeWithNext(project.middle());
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(merge, memory, Road::memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(merge, storedTranscript, Road::storedTranscript)->Unit(benchmark::kMillisecond);

static void undo(benchmark::State &state, Road road)
{
    LongProject project(road);
    for (auto _ : state) {
        state.PauseTiming();
        project.editor->setText(project.middle(), QString::number(project.now));
        state.ResumeTiming();
        project.editor->undo();
    }
}
BENCHMARK_CAPTURE(undo, memory, Road::memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(undo, storedTranscript, Road::storedTranscript)->Unit(benchmark::kMillisecond);

static void redo(benchmark::State &state, Road road)
{
    LongProject project(road);
    project.editor->setText(project.middle(), QStringLiteral("edited"));
    for (auto _ : state) {
        state.PauseTiming();
        project.editor->undo();
        state.ResumeTiming();
        project.editor->redo();
    }
}
BENCHMARK_CAPTURE(redo, memory, Road::memory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(redo, storedTranscript, Road::storedTranscript)->Unit(benchmark::kMillisecond);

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

// Peaks of two hours of 48 kHz stereo, decoded and reduced as the audio arrives: the memory they need must
// not grow with the media's length (the whole decode at 8 kHz alone would take 230 MB).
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
        const std::optional<size_t> before = resetPeakResidentSize();
        const auto peaks = computePeaks(media);
        if (!peaks || peaks->size() < 719000) {
            state.SkipWithError("decoding failed");
            return;
        }
        state.counters["entries"] = double(peaks->size());
        if (!before)
            continue;
        const double grownMB = double(peakResidentSize() - *before) / (1024.0 * 1024.0);
        state.counters["peak_growth_MB"] = grownMB;
        if (grownMB > peaksMemoryLimitMB)
            state.SkipWithError("peaks took more memory than a streamed decode needs");
    }
}
BENCHMARK(twoHourPeaks)->Iterations(1)->Unit(benchmark::kSecond);

// About 5 MB of SRT, some 100 000 short cues (a few with markup), as the import command reads it.
// Target: under 100 ms for the 100 000 cues, growing linearly with the file (compare the half-size case).
static void parseSrt(benchmark::State &state)
{
    QString srt;
    const qsizetype cueCount = state.range(0);
    for (qsizetype i = 0; i < cueCount; ++i) {
        const double start = double(i) * 3.0;
        srt += QString::fromLatin1(i % 10 == 0 ? "%1\r\n%2 --> %3\r\n<i>Line %1</i>\r\n\r\n" : "%1\r\n%2 --> %3\r\nLine %1\r\n\r\n")
                   .arg(i + 1)
                   .arg(common::cueTimestamp(start, u","), common::cueTimestamp(start + 2.5, u","));
    }
    state.counters["MB"] = double(srt.toUtf8().size()) / 1e6;
    for (auto _ : state) {
        const QList<store::TranscriptSegment> cues = parseSubtitles(srt, looksBilingual(srt));
        benchmark::DoNotOptimize(cues.size());
    }
}
BENCHMARK(parseSrt)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading limits on long text without punctuation: linear in the length (compare 20 000 and 40 000).
static void chunkUnpunctuated(benchmark::State &state)
{
    const QString text = QStringLiteral("今天天氣很好我們去玩").repeated(state.range(0) / 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(chunkText(text, 18).size());
}
BENCHMARK(chunkUnpunctuated)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Timed words grouped into cues under a limit that never closes one: linear in the number of words.
static void wordsUnderHugeLimit(benchmark::State &state)
{
    QList<store::TranscriptWord> words;
    for (qsizetype i = 0; i < state.range(0); ++i)
        words.append({QStringLiteral("word%1").arg(i), double(i) * 0.3, double(i) * 0.3 + 0.3});
    for (auto _ : state)
        benchmark::DoNotOptimize(jobs::cuesFromWords(words, 1'000'000'000, 1e9).size());
}
BENCHMARK(wordsUnderHugeLimit)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
