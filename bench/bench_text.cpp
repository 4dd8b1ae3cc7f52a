#include "common/CjkText.h"
#include "common/Graphemes.h"

#include <benchmark/benchmark.h>

// Joining recognised pieces runs once per word when cues are built from timed words.
static void joinWords(benchmark::State &state)
{
    const QString words[] = {QStringLiteral("hello"), QStringLiteral("世界"), QStringLiteral(", and"),
                             QStringLiteral("more")};
    for (auto _ : state) {
        QString text;
        for (int i = 0; i < 1000; ++i)
            text = qelo::common::joinCueText(text, words[i % 4]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(joinWords);

// Titles and previews are cut by grapheme on every list refresh.
static void cutPreview(benchmark::State &state)
{
    const QString transcript = QStringLiteral("今天的會議討論了下一季的計劃 and the budget. ").repeated(200);
    for (auto _ : state)
        benchmark::DoNotOptimize(qelo::common::graphemePrefix(transcript, 160));
}
BENCHMARK(cutPreview);

BENCHMARK_MAIN();
