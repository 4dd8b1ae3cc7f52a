/*
 * Checks the steps between audio samples and finished text without loading a model. Pure functions
 * are called directly, many of them with data tables, while the tests of decodeJob get a job from
 * jobOf, whose scripted recognizer hands out prepared outputs and records its calls. A test can so
 * compare both the result and the parameters each region was decoded with. decodeJob answers in
 * two layers: nothing at all when it was stopped, otherwise either an output or an error. It runs
 * synchronously here, so the recorded calls are complete once it returns.
 */
#include "speech/LogMelFeatures.h"
#include "speech/LocalSpeechTranscription.h"
#include "speech/ParakeetRecognizer.h"
#include "speech/Qwen3AsrRecognizer.h"

#include "LocalSpeechFakes.h"

#include <QTest>

using namespace qelo::speech;
using namespace qelo::speech;
using namespace Qt::StringLiterals;

namespace {

using Output = RecognizerOutput;

// An invalid QVariant leaves its key out of the map, so passing {} builds an item with a missing
// key. A value of the wrong type is still valid and is stored as it is.
QVariantMap item(QVariant text, QVariant start, QVariant end)
{
    QVariantMap map;
    if (text.isValid())
        map.insert(u"text"_s, text);
    if (start.isValid())
        map.insert(u"start"_s, start);
    if (end.isValid())
        map.insert(u"end"_s, end);
    return map;
}

// Silent-free audio of back-to-back regions of the given seconds.
struct RegionedJob
{
    DecodingJob job;
    // The same object as in job.model, kept with its concrete type so that tests can read calls()
    // or set failure.
    std::shared_ptr<ScriptedRecognizer> recognizer;
};

// Lays the regions end to end at 16000 samples a second and pairs them with the script's outputs
// in order. For {3, 10, 2} they are 0 to 48000, 48000 to 208000 and 208000 to 240000. The regions
// are set directly, so decodingRegions plays no part in these tests.
RegionedJob jobOf(const QList<double> &regionSeconds, ModelKind kind, QList<Output> script,
                  std::optional<QString> code = std::nullopt)
{
    RegionedJob made;
    made.recognizer = std::make_shared<ScriptedRecognizer>(std::move(script));
    int64_t at = 0;
    for (double seconds : regionSeconds) {
        // The cast drops any fraction of a sample; as the next start is summed from these whole
        // lengths, no gap or overlap can arise.
        const auto length = int64_t(seconds * 16000);
        made.job.regions.append({at, at + length});
        at += length;
    }
    // The length is taken from the summed regions, not from the given seconds, so the audio
    // matches the end of the last region.
    made.job.samples = std::make_shared<const QList<float>>(burstyAudio(double(at) / 16000));
    // Only a parakeet model brings a language of its own; for the other kinds it has to come from
    // the job's code or from what the recognizer reports.
    made.job.model = {made.recognizer, kind, kind == ModelKind::parakeet ? std::optional(u"ja"_s) : std::nullopt};
    made.job.languageCode = std::move(code);
    return made;
}

} // namespace

class tst_LocalSpeechTranscription : public QObject
{
    Q_OBJECT

private slots:
    // Punctuation is widened only after a CJK character, and spaces go only where both neighbours
    // are CJK, so Latin text and its borders with Han stay as they were.
    void tidyCJKSpacing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tidy");
        QTest::newRow("bang after han") << u"真的!"_s << u"真的！"_s;
        QTest::newRow("spaces around full-width bang") << u"你好 ！ 我"_s << u"你好！我"_s;
        QTest::newRow("latin left alone") << u"Hello !"_s << u"Hello !"_s;
        QTest::newRow("question after kana") << u"そうですか?"_s << u"そうですか？"_s;
        QTest::newRow("space between kana and quote") << u"「はい」 そう"_s << u"「はい」そう"_s;
        QTest::newRow("space between latin and han kept") << u"用 Qt 寫"_s << u"用 Qt 寫"_s;
        QTest::newRow("ideographic space between han") << u"日本\u3000語"_s << u"日本語"_s;
        // Trimming takes spaces and tabs but stops at a line break: the trailing space and tab go,
        // while the leading space is shielded by the break before it.
        QTest::newRow("trim keeps line breaks") << u"\n 你好 \t"_s << u"\n 你好"_s;
    }
    void tidyCJKSpacing()
    {
        QFETCH(QString, text);
        QFETCH(QString, tidy);
        // The test slot has the same name and would hide the function, hence the full
        // qualification here and in the other tests named after what they call.
        QCOMPARE(qelo::speech::tidyCJKSpacing(text), tidy);
    }

    void languageNames_data()
    {
        QTest::addColumn<std::optional<QString>>("reported");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<QString>>("qwenName");
        QTest::newRow("Cantonese") << std::optional(u"Cantonese"_s) << std::optional(u"yue"_s)
                                   << std::optional(u"Cantonese"_s);
        // Two names may share one code, and the way back gives the model's own name: MANDARIN
        // becomes zh, and zh becomes Chinese.
        QTest::newRow("mandarin upper") << std::optional(u"MANDARIN"_s) << std::optional(u"zh"_s)
                                        << std::optional(u"Chinese"_s);
        QTest::newRow("English") << std::optional(u"English"_s) << std::optional(u"en"_s)
                                 << std::optional(u"English"_s);
        QTest::newRow("ja code") << std::optional(u"ja"_s) << std::optional(u"ja"_s) << std::optional(u"Japanese"_s);
        QTest::newRow("Korean") << std::optional(u"Korean"_s) << std::optional(u"ko"_s) << std::optional(u"Korean"_s);
        // Two or three letters are taken for a code already and only lowercased, even though there
        // is no qwen name for it; a longer unknown word such as German is dropped.
        QTest::newRow("short unknown passes") << std::optional(u"FR"_s) << std::optional(u"fr"_s)
                                              << std::optional<QString>();
        QTest::newRow("three letters pass") << std::optional(u"deu"_s) << std::optional(u"deu"_s)
                                            << std::optional<QString>();
        QTest::newRow("long unknown dropped") << std::optional(u"German"_s) << std::optional<QString>()
                                              << std::optional<QString>();
        QTest::newRow("none") << std::optional<QString>() << std::optional<QString>() << std::optional<QString>();
    }
    void languageNames()
    {
        QFETCH(std::optional<QString>, reported);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<QString>, qwenName);
        QCOMPARE(normalizedLanguageCode(reported), code);
        // Takes the expected code, not the result of the line above, so each direction is judged
        // on its own.
        QCOMPARE(qwenLanguageName(code), qwenName);
    }

    void spokenLanguageCodes()
    {
        // No code means that the language is left to detection, which is different from any named
        // language.
        QCOMPARE(languageCode(SpokenLanguage::autoDetect), std::nullopt);
        QCOMPARE(languageCode(SpokenLanguage::cantonese), u"yue"_s);
        QCOMPARE(languageCode(SpokenLanguage::mandarin), u"zh"_s);
        QCOMPARE(languageCode(SpokenLanguage::english), u"en"_s);
        QCOMPARE(languageCode(SpokenLanguage::japanese), u"ja"_s);
        QCOMPARE(languageCode(SpokenLanguage::korean), u"ko"_s);
    }

    void timedPieces_data()
    {
        QTest::addColumn<QList<QVariantMap>>("items");
        QTest::addColumn<QList<TimedPiece>>("pieces");
        // Region from 10 s to 14 s.
        QTest::newRow("no items") << QList<QVariantMap>{} << QList<TimedPiece>{};
        // Item times count from the start of the region, so 10 s are added. The full stop ends at
        // 1.9, later than the piece's 1.5, so the joined piece ends at 11.9.
        QTest::newRow("lone full stop joins the previous piece, later end wins")
            << QList<QVariantMap>{item(u"今日は"_s, 0.5, 1.5), item(u"。"_s, 1.4, 1.9)}
            << QList<TimedPiece>{{u"今日は。"_s, 10.5, 11.9}};
        // Even when stretched to the shortest length of 0.2 s, the full stop ends at 11.2, and
        // joining must not pull the end back from 11.5.
        QTest::newRow("full stop ending earlier keeps the piece's end")
            << QList<QVariantMap>{item(u"今日は"_s, 0.5, 1.5), item(u" 。"_s, 1.0, 1.1)}
            << QList<TimedPiece>{{u"今日は。"_s, 10.5, 11.5}};
        QTest::newRow("end not after start lasts 0.2 s")
            << QList<QVariantMap>{item(u"はい"_s, 1.0, 1.0)} << QList<TimedPiece>{{u"はい"_s, 11.0, 11.2}};
        // 13.9 plus the shortest length of 0.2 would be 14.1, so the end is held at 14.0.
        QTest::newRow("never past the region's end")
            << QList<QVariantMap>{item(u"はい"_s, 3.9, 3.9)} << QList<TimedPiece>{{u"はい"_s, 13.9, 14.0}};
        QTest::newRow("single precision times")
            << QList<QVariantMap>{item(u"はい"_s, QVariant(0.5f), QVariant(1.5f))}
            << QList<TimedPiece>{{u"はい"_s, 10.5, 11.5}};
        // The item with times 1 and 2 is skipped because they are integers: single and double
        // precision are accepted, whole number types are not. One bad item does not spoil the
        // list, as the last one still comes through.
        QTest::newRow("items missing a key or with the wrong type are skipped")
            << QList<QVariantMap>{item({}, 0.0, 1.0), item(u"a"_s, {}, 1.0), item(u"b"_s, 0.0, {}),
                                  item(u"c"_s, 1, 2), item(7, 0.0, 1.0), item(u"残る"_s, 2.0, 3.0)}
            << QList<TimedPiece>{{u"残る"_s, 12.0, 13.0}};
        QTest::newRow("empty after tidying is skipped")
            << QList<QVariantMap>{item(u"  "_s, 0.0, 1.0)} << QList<TimedPiece>{};
        // There is no earlier piece to join, and the mark is not held back for the next one.
        QTest::newRow("punctuation first stands alone")
            << QList<QVariantMap>{item(u"、"_s, 0.0, 0.5), item(u"はい"_s, 1.0, 2.0)}
            << QList<TimedPiece>{{u"、"_s, 10.0, 10.5}, {u"はい"_s, 11.0, 12.0}};
        // Tidying has to follow the joining: on its own the "!" has no CJK character before it and
        // would stay narrow.
        QTest::newRow("joined text is tidied")
            << QList<QVariantMap>{item(u"本当"_s, 0.0, 1.0), item(u"!"_s, 1.0, 1.2)}
            << QList<TimedPiece>{{u"本当！"_s, 10.0, 11.2}};
    }
    void timedPieces()
    {
        QFETCH(QList<QVariantMap>, items);
        QFETCH(QList<TimedPiece>, pieces);
        const auto answer = qelo::speech::timedPieces(items, 10, 14);
        // With no usable item the function returns no value at all, not an empty list; the tables
        // write that as an empty list.
        if (pieces.isEmpty()) {
            QVERIFY(!answer);
            return;
        }
        QVERIFY(answer);
        QCOMPARE(answer->size(), pieces.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QCOMPARE(answer->at(i).text, pieces[i].text);
            // The region's start is added in floating point, so the times are compared with a
            // tolerance.
            QVERIFY(qAbs(answer->at(i).start - pieces[i].start) < 1e-6);
            QVERIFY(qAbs(answer->at(i).end - pieces[i].end) < 1e-6);
        }
    }

    void stripSpecialTokens()
    {
        QCOMPARE(qelo::speech::stripSpecialTokens(u" <|en|>Hello<|0.00|> world <|endoftext|>\n"_s),
                 u"Hello world"_s);
        // Only the full form with both bracket and bar is a special token; loose bars and angle
        // brackets are ordinary text.
        QCOMPARE(qelo::speech::stripSpecialTokens(u"a | b <c>"_s), u"a | b <c>"_s);
    }

    void regions_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("wordTimestamps");
        QTest::addColumn<ModelKind>("kind");
        QTest::addColumn<bool>("wholeRecording");
        QTest::addColumn<double>("longestRegion"); // seconds, when cut
        QTest::newRow("20 s, qwen") << 20.0 << false << ModelKind::qwen3Asr << true << 0.0;
        // The length that triggers a cut is not the length of the pieces: 20 s stay whole although
        // a recording with word timestamps, once cut, has regions of 15.4 s at most.
        QTest::newRow("20 s, parakeet, file") << 20.0 << true << ModelKind::parakeet << true << 0.0;
        QTest::newRow("28 s is still whole") << 28.0 << false << ModelKind::parakeet << true << 0.0;
        // Qwen takes dictation whole well past 28 s, but not without limit, as the 25 minute row
        // shows.
        QTest::newRow("60 s dictation, qwen") << 60.0 << false << ModelKind::qwen3Asr << true << 0.0;
        QTest::newRow("60 s dictation, parakeet") << 60.0 << false << ModelKind::parakeet << false << 28.0;
        QTest::newRow("60 s dictation, whisper") << 60.0 << false << ModelKind::whisper << false << 28.0;
        QTest::newRow("25 min dictation, qwen") << 1500.0 << false << ModelKind::qwen3Asr << false << 28.0;
        // Word timestamps take that privilege away from qwen. Its segments are timed by their
        // region, so shorter regions give closer times.
        QTest::newRow("60 s file, qwen") << 60.0 << true << ModelKind::qwen3Asr << false << 15.4;
        QTest::newRow("60 s file, parakeet") << 60.0 << true << ModelKind::parakeet << false << 15.4;
    }
    void regions()
    {
        QFETCH(double, seconds);
        QFETCH(bool, wordTimestamps);
        QFETCH(ModelKind, kind);
        QFETCH(bool, wholeRecording);
        QFETCH(double, longestRegion);
        const QList<float> samples = burstyAudio(seconds);
        const auto regions = decodingRegions(samples, wordTimestamps, kind);
        if (wholeRecording) {
            // One region must span all samples, silence included. The extra parentheses keep the
            // macro from splitting the braces at their comma.
            QCOMPARE(regions, (QList<SpeechRegion>{{0, samples.size()}}));
            return;
        }
        QVERIFY2(regions.size() > 1, qPrintable(QString::number(regions.size())));
        // Bounds are sample indexes, so they are divided by 16000 to get seconds; the tiny
        // allowance absorbs rounding.
        for (const SpeechRegion &region : regions)
            QVERIFY2(double(region.end - region.start) / 16000 <= longestRegion + 1e-9,
                     qPrintable(QString::number(double(region.end - region.start) / 16000)));
    }

    void parametersByFamily()
    {
        const auto qwenShort = decodeParameters(ModelKind::qwen3Asr, 5, u"yue"_s, u"QELO, Qt"_s);
        QCOMPARE(qwenShort.maxTokens, 1024);
        // Qwen is given the language by name, so the code is translated here; whisper below gets
        // the code itself.
        QCOMPARE(qwenShort.language, u"Cantonese"_s);
        QCOMPARE(qwenShort.context, u"QELO, Qt"_s);
        QCOMPARE(qwenShort.repetitionPenalty, 1.05);
        QCOMPARE(qwenShort.topP, std::nullopt);
        // Above a floor of 1024, the limit is ten tokens a second: 250.7 s give 2507, while the 50
        // of a 5 s region are raised to the floor.
        QCOMPARE(decodeParameters(ModelKind::qwen3Asr, 250.7, std::nullopt, {}).maxTokens, 2507);
        QCOMPARE(decodeParameters(ModelKind::qwen3Asr, 5, std::nullopt, {}).language, std::nullopt);

        const auto parakeet = decodeParameters(ModelKind::parakeet, 5, u"zh"_s, u"QELO"_s);
        QCOMPARE(parakeet.maxTokens, 8192);
        // Parakeet gets en whatever code is passed, and its vocabulary is dropped, as is
        // whisper's.
        QCOMPARE(parakeet.language, u"en"_s);
        QCOMPARE(parakeet.context, std::nullopt);
        QCOMPARE(parakeet.topP, 0.95);
        QCOMPARE(parakeet.topK, 0);

        const auto whisper = decodeParameters(ModelKind::whisper, 5, u"ko"_s, u"QELO"_s);
        QCOMPARE(whisper.language, u"ko"_s);
        QCOMPARE(whisper.context, std::nullopt);
        QCOMPARE(whisper.repetitionPenalty, 1.1);
        QCOMPARE(whisper.topP, 1.0);
    }

    void vocabularyContextTakesTheFirst80Terms()
    {
        QStringList terms;
        for (int i = 0; i < 100; ++i)
            terms << u"term%1"_s.arg(i);
        const QString context = vocabularyContext(terms);
        // Counting by the separator works because none of the terms contains a comma.
        QCOMPARE(context.split(u", "_s).size(), 80);
        QVERIFY(context.startsWith(u"term0, term1, "_s));
        QVERIFY(context.endsWith(u"term79"_s));
        QCOMPARE(vocabularyContext({u"QELO"_s}), u"QELO"_s);
    }

    // Votes weigh by region length: Chinese has 10 s against 3 s for Cantonese. The last region,
    // at 2 s, is too short to be trusted with detection, so it is told the language that leads at
    // that point.
    void automaticLanguageIsVotedBySeconds()
    {
        auto [job, recognizer] = jobOf({3, 10, 2}, ModelKind::qwen3Asr,
                                       {{u"一"_s, {}, u"Cantonese"_s}, {u"二"_s, {}, u"Chinese"_s},
                                        {u"三"_s, {}, u"English"_s}});
        const auto result = decodeJob(job, {});
        // The first check is that the job was not stopped, the second that it did not fail; only
        // then may the output be read.
        QVERIFY(result && *result);
        QCOMPARE((*result)->language, u"zh"_s);
        const auto calls = recognizer->calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].parameters.language, std::nullopt);
        QCOMPARE(calls[1].parameters.language, std::nullopt);
        QCOMPARE(calls[2].parameters.language, u"Chinese"_s); // short region: the vote's winner so far
    }

    // All three regions are too short to vote, so there is no leader to pass on and each is
    // decoded with no language. The result falls back on the first report: the first region names
    // none, so the second one's English wins over the later Korean.
    void shortRegionsNeverVote()
    {
        auto [job, recognizer] = jobOf({2, 2.4, 2}, ModelKind::qwen3Asr,
                                       {{u"a"_s, {}, std::nullopt}, {u"b"_s, {}, u"English"_s},
                                        {u"c"_s, {}, u"Korean"_s}});
        const auto result = decodeJob(job, {});
        QVERIFY(result && *result);
        QCOMPARE((*result)->language, u"en"_s); // the first language reported, normalised
        for (const auto &call : recognizer->calls())
            QCOMPARE(call.parameters.language, std::nullopt);
    }

    // The fixed language goes to each call, and the reports are not weighed: Cantonese is returned
    // because it came first, though Chinese covers 10 s against 3 s. The outcome also shows that
    // the fixed language does not replace what was reported.
    void fixedLanguageTakesNoVote()
    {
        auto [job, recognizer] = jobOf({3, 10}, ModelKind::qwen3Asr,
                                       {{u"a"_s, {}, u"Cantonese"_s}, {u"b"_s, {}, u"Chinese"_s}}, u"en"_s);
        const auto result = decodeJob(job, {});
        QVERIFY(result && *result);
        QCOMPARE((*result)->language, u"yue"_s);
        for (const auto &call : recognizer->calls())
            QCOMPARE(call.parameters.language, u"English"_s);
    }

    // The recognizer reports en for the first region, but the model's own ja must win. Segments
    // are built from the timed items, not from the region's raw text, and the full stop joins the
    // sentence before it.
    void parakeetReportsItsOwnLanguageAndTimedSentences()
    {
        auto [job, recognizer] = jobOf(
            {5, 5}, ModelKind::parakeet,
            {{u"今日は 。 元気です"_s, {item(u"今日は"_s, 0.5, 1.5), item(u"。"_s, 1.5, 1.6), item(u"元気です"_s, 2.0, 3.0)},
              u"en"_s},
             {u"<|nospeech|>"_s, {}, std::nullopt}},
            u"ja"_s);
        // Set only to show, at the end of the test, that it is not passed on to a parakeet model.
        job.context = u"QELO"_s;
        QList<std::pair<QString, double>> progress;
        job.progress = [&progress](const QString &text, double fraction) { progress.append({text, fraction}); };
        const auto result = decodeJob(job, {});
        QVERIFY(result && *result);
        const TranscriptionOutput &output = **result;
        QCOMPARE(output.language, u"ja"_s);
        QCOMPARE(output.segments.size(), 2);
        QCOMPARE(output.segments[0].text, u"今日は。"_s);
        QCOMPARE(output.segments[0].start, 0.5);
        QCOMPARE(output.segments[0].end, 1.7); // the full stop lasts its 0.2 s
        QCOMPARE(output.segments[1].text, u"元気です"_s);
        QCOMPARE(output.text, u"今日は。元気です"_s);
        // The second region held only special tokens: no segment, but the progress moves on to its end.
        const QList<std::pair<QString, double>> expected{{u"今日は。元気です"_s, 0.5}, {u"今日は。元気です"_s, 1.0}};
        QCOMPARE(progress, expected);
        QCOMPARE(recognizer->calls()[0].parameters.context, std::nullopt);
    }

    // A qwen region becomes one segment with the region's own bounds, so the second one starts at
    // 4 s. The item in the first output is there to prove that such times are not used for this
    // kind.
    void qwenRegionsAreTimedByTheRegion()
    {
        auto [job, recognizer] = jobOf({4, 6}, ModelKind::qwen3Asr,
                                       {{u"Hello there."_s, {item(u"ignored"_s, 0.0, 1.0)}, u"English"_s},
                                        {u"哈哈哈哈哈哈哈哈哈哈"_s, {}, u"English"_s}});
        job.context = u"QELO, Qt"_s;
        const auto result = decodeJob(job, {});
        QVERIFY(result && *result);
        const TranscriptionOutput &output = **result;
        QCOMPARE(output.segments.size(), 2);
        QCOMPARE(output.segments[0].start, 0.0);
        QCOMPARE(output.segments[0].end, 4.0);
        // Ten repeats of one character are cut down to two, not removed.
        QCOMPARE(output.segments[1].text, u"哈哈"_s); // the runaway repeat collapsed
        QCOMPARE(output.text, u"Hello there.哈哈"_s); // no space at a CJK seam
        QCOMPARE(recognizer->calls()[0].parameters.context, u"QELO, Qt"_s);
    }

    void noSpeechGivesAnEmptyResult()
    {
        DecodingJob job = jobOf({1}, ModelKind::qwen3Asr, {}).job;
        // Leaves a valid model and valid samples with nothing to decode. That must count as
        // success with an empty output, not as a failure or a stop.
        job.regions.clear();
        const auto result = decodeJob(job, {});
        QVERIFY(result && *result);
        QCOMPARE((*result)->text, QString());
        QVERIFY((*result)->segments.isEmpty());
        QCOMPARE((*result)->language, std::nullopt);
    }

    void recognizerFailureFailsTheTranscription()
    {
        auto [job, recognizer] = jobOf({3}, ModelKind::parakeet, {});
        recognizer->failure = u"broken"_s;
        const auto result = decodeJob(job, {});
        // The outer value is present, which tells a failure apart from a stop. The recognizer's
        // message comes through unchanged.
        QVERIFY(result && !*result);
        QCOMPARE((*result).error().message, u"broken"_s);
        QCOMPARE((*result).error().error, std::nullopt);
    }

    void qwenAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<QString>>("forced");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("language");
        QTest::newRow("named language") << u"language Cantonese<asr_text>你好呀"_s << std::optional<QString>()
                                        << u"你好呀"_s << std::optional(u"Cantonese"_s);
        // None is handed on as the model wrote it; the parser splits the answer but does not
        // interpret the name.
        QTest::newRow("nothing said") << u"language None<asr_text>"_s << std::optional<QString>() << QString()
                                      << std::optional(u"None"_s);
        QTest::newRow("no marker") << u" just text "_s << std::optional<QString>() << u"just text"_s
                                   << std::optional<QString>();
        // With a forced language the prompt already holds the language line and the marker, so the
        // answer is all text. Even a marker inside it stays, and the language is the one that was
        // forced.
        QTest::newRow("forced language") << u"Hello<asr_text>"_s << std::optional(u"English"_s)
                                         << u"Hello<asr_text>"_s << std::optional(u"English"_s);
    }
    void qwenAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(std::optional<QString>, forced);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, language);
        const RecognizerOutput output = Qwen3AsrRecognizer::parseAnswer(answer, forced);
        QCOMPARE(output.text, text);
        QCOMPARE(output.language, language);
    }

    void qwenPrompt()
    {
        // Ending the prompt inside the assistant's turn, right after the marker, leaves the model
        // only the transcript to write.
        QCOMPARE(Qwen3AsrRecognizer::prompt(u"<m>"_s, u"QELO, Qt"_s, u"Cantonese"_s),
                 u"<|im_start|>system\nQELO, Qt<|im_end|>\n<|im_start|>user\n<m><|im_end|>\n"
                 "<|im_start|>assistant\nlanguage Cantonese<asr_text>"_s);
        // Without a language the turn is left open at its start, so the model writes the language
        // line itself and parseAnswer can read it.
        QVERIFY(Qwen3AsrRecognizer::prompt(u"<m>"_s, {}, std::nullopt).endsWith(u"<|im_start|>assistant\n"_s));
    }

    void ctcGreedyPath()
    {
        // Five steps over tokens {0, 1, blank 2}: 1 1 blank 1 0 → 1 (step 0), 1 (step 3), 0 (step 4).
        const std::vector<float> scores = {0, 5, 1, 0, 5, 1, 0, 1, 5, 0, 5, 1, 5, 0, 1};
        // Scores lie step by step, three to a step, and the last argument is the blank's id. Equal
        // tokens merge only when they are neighbours: step 1 folds into step 0, and without the
        // blank at step 2 the token at step 3 would fold in too.
        const auto path = ParakeetRecognizer::greedyPath(scores, 5, 3, 2);
        QCOMPARE(path.size(), size_t(3));
        QCOMPARE(path[0].token, 1);
        QCOMPARE(path[0].step, 0);
        QCOMPARE(path[1].token, 1);
        QCOMPARE(path[1].step, 3);
        QCOMPARE(path[2].token, 0);
        QCOMPARE(path[2].step, 4);
    }

    void ctcSentences()
    {
        const QStringList pieces = {u"\u2581今日"_s, u"は"_s, u"。"_s, u"\u2581Hi"_s, u"!"_s, u"\u2581yo"_s};
        // Each pair is a token's index in pieces and its step, and a step lasts 0.08 s.
        const auto output = ParakeetRecognizer::assemble(
            {{0, 2}, {1, 3}, {2, 5}, {3, 10}, {4, 11}, {5, 20}}, pieces, 0.08);
        // Word marks turn into spaces and the leading one is trimmed. The space after the Japanese
        // full stop stays, as tidying is not done at this stage.
        QCOMPARE(output.text, u"今日は。 Hi! yo"_s);
        // A sentence closes at its end mark, and whatever is left at the end forms a last item
        // even without one.
        QCOMPARE(output.items.size(), 3);
        QCOMPARE(output.items[0].value(u"text"_s).toString(), u"今日は。"_s);
        QCOMPARE(output.items[0].value(u"start"_s).toDouble(), 0.16);
        // An item ends one step after its last token: the full stop is at step 5, so (5 + 1) ×
        // 0.08 = 0.48.
        QCOMPARE(output.items[0].value(u"end"_s).toDouble(), 0.48);
        QCOMPARE(output.items[1].value(u"text"_s).toString(), u"Hi!"_s);
        QCOMPARE(output.items[2].value(u"text"_s).toString(), u"yo"_s);
        QCOMPARE(output.items[2].value(u"end"_s).toDouble(), 21 * 0.08);
    }

    void logMelFeaturesAreNormalisedPerBand()
    {
        // A frame starts every 160 samples and there is one more than the whole hops that fit: 159
        // / 160 gives 0 + 1, and 16000 / 160 gives 100 + 1. Even empty audio has one frame.
        QCOMPARE(LogMelFeatures::frameCount(0), 1);
        QCOMPARE(LogMelFeatures::frameCount(159), 1);
        QCOMPARE(LogMelFeatures::frameCount(16000), 101);
        const QList<float> audio = burstyAudio(2, 0.5, 0.2);
        LogMelFeatures features;
        const std::vector<float> values = features.compute(audio);
        const int frames = LogMelFeatures::frameCount(size_t(audio.size()));
        QCOMPARE(values.size(), size_t(80 * frames));
        for (int band = 0; band < 80; ++band) {
            double sum = 0;
            double squares = 0;
            for (int i = 0; i < frames; ++i) {
                // Values are stored band by band, so all the frames of one band lie next to each
                // other.
                const float value = values[size_t(band) * frames + i];
                // Silence has next to no energy, and the logarithm of zero would be minus
                // infinity.
                QVERIFY(std::isfinite(value));
                sum += value;
                squares += double(value) * value;
            }
            const double mean = sum / frames;
            QVERIFY2(qAbs(mean) < 1e-3, qPrintable(QString::number(mean)));
            // Each band must have a standard deviation of 1, taken with frames - 1 as the divisor;
            // dividing by frames would be a different normalisation.
            QVERIFY2(qAbs(std::sqrt((squares - frames * mean * mean) / (frames - 1)) - 1) < 1e-2, qPrintable(QString::number(band)));
        }
    }

    // The stop is requested from within the first region's progress call, so it must be noticed
    // before the second region. One scripted output is therefore enough, and the text already
    // decoded is not returned.
    void stopEndsBeforeTheNextRegion()
    {
        auto [job, recognizer] = jobOf({3, 3, 3}, ModelKind::qwen3Asr, {{u"a"_s, {}, std::nullopt}});
        std::stop_source stop;
        job.progress = [&stop](const QString &, double) { stop.request_stop(); };
        QVERIFY(!decodeJob(job, stop.get_token()));
        QCOMPARE(recognizer->calls().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_LocalSpeechTranscription)
#include "tst_LocalSpeechTranscription.moc"
