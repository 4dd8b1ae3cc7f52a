#include "text/TextProcessor.h"

#include <benchmark/benchmark.h>

#include <QStringList>

using namespace qelo;

namespace {

// Answers every request at once with the text it was sent, so only the program's own work is measured.
class EchoProvider : public llm::LLMProvider
{
public:
    QString name() const override { return QStringLiteral("echo"); }
    int contextCharacters() const override { return 12000; }
    bool isAvailable() const override { return true; }
    llm::Reply generate(const QString &, const QString &prompt, std::stop_token) override { return prompt; }
};

// 1,000 dictated sentences: Cantonese (with spoken punctuation and the copula), English with spoken
// commands, Japanese, and mixed Cantonese and English.
QStringList sentences()
{
    const QStringList patterns = {
        QStringLiteral("我系%1號，今日下晝三點喺會議室開會逗號記得帶埋份报告句號"),
        QStringLiteral("hello team comma the build %1 is ready full stop please test it question mark"),
        QStringLiteral("明日の会議は%1時から始まります。資料を準備してください"),
        QStringLiteral("個 deadline 係 Friday %1 點,我哋要 check 晒啲 crew 嘅 schedule 換行 唔該晒"),
        QStringLiteral("呢個系統嘅第%1版 (音樂) 已經 release 咗 感嘆號"),
    };
    QStringList list;
    for (int i = 0; i < 1000; ++i)
        list.append(patterns[i % patterns.size()].arg(i));
    return list;
}

} // namespace

// The whole dictation pipeline per sentence, with the model polish on (answered by the echo provider),
// Hong Kong script and replacement rules. The target is under 1 ms per sentence.
static void dictationPipeline(benchmark::State &state)
{
    text::TextSettings settings;
    settings.polishEnabled = true;
    settings.chineseScript = llm::ChineseScript::traditionalHK;
    const auto provider = std::make_shared<EchoProvider>();
    text::Translator translator;
    const text::TextProcessor processor(
        {[&] { return settings; }, [&] { return provider; },
         [] { return QStringList{QStringLiteral("QELO"), QStringLiteral("Whisper")}; },
         [] { return QList<text::Replacement>{{QStringLiteral("crew"), QStringLiteral("Crew")}}; }},
        translator);
    const QStringList input = sentences();
    for (auto _ : state)
        for (const QString &sentence : input)
            benchmark::DoNotOptimize(processor.processDictation(sentence, std::nullopt));
    const double sentences = double(state.iterations()) * double(input.size());
    state.SetItemsProcessed(int64_t(sentences));
    state.counters["per_sentence"] = benchmark::Counter(sentences, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(dictationPipeline)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
