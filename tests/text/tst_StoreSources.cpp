/*
 * Checks the functions that hand stored records to the text code. Vocabulary terms and replacement
 * rules go from an in-memory store through two lambdas into a TextProcessor, and a transcript
 * becomes the source of a summary prompt. The results are checked at the far end, in the replaced
 * text and in the prompt.
 */
#include "store/ReplacementRule.h"
#include "store/StoreContext.h"
#include "store/Transcript.h"
#include "store/VocabularyTerm.h"
#include "text/StoreSources.h"

#include <QTest>

using namespace qelo;

// The pipeline reads the Vocabulary page's records from a real store.
class tst_StoreSources : public QObject
{
    Q_OBJECT

private slots:
    void termsAndRulesFromTheStore()
    {
        auto context = store::StoreContext::openInMemory();
        QVERIFY(context);
        // The first star opens the checked result, the second follows the pointer inside it. The
        // lambdas below refer to this store, so the context has to live longer than the processor.
        store::StoreContext &store = **context;
        for (const char *term : {"QELO", "", " Whisper "})
            store.insert(new store::VocabularyTerm(QString::fromUtf8(term)));
        auto *disabled = new store::ReplacementRule("kilo", "QELO");
        disabled->setEnabled(false);
        auto *exact = new store::ReplacementRule("Qwen", "千問");
        exact->setCaseSensitive(true);
        store.insert(new store::ReplacementRule("whisper", "Whisper"));
        store.insert(disabled);
        store.insert(exact);
        QVERIFY(store.save());

        text::Translator translator;
        const text::TextProcessor processor(
            {{}, {}, [&] { return text::vocabularyTermsIn(store); }, [&] { return text::replacementRulesIn(store); }},
            translator);
        // The empty term is dropped, while " Whisper " keeps its spaces.
        QCOMPARE(processor.vocabularyTerms(), (QStringList{"QELO", " Whisper "}));
        // WHISPER matches regardless of case, kilo stays because its rule is disabled, and the
        // case-sensitive rule changes Qwen but not qwen.
        QCOMPARE(processor.applyReplacementRules("WHISPER kilo qwen Qwen"), "Whisper kilo qwen 千問");
    }

    void summarySourceCarriesSpeakerNames()
    {
        store::Transcript transcript(store::TranscriptKind::meeting, "會議");
        auto first = store::TranscriptSegment::make(0, 1, "早晨");
        first.speaker = "S1";
        auto second = store::TranscriptSegment::make(1, 2, "你好");
        second.speaker = "S2";
        QVERIFY(transcript.setSegments({first, second}));
        transcript.setSpeakerNames({{"S1", "陳生"}});
        transcript.setDetectedLanguage(QString("yue"));
        const text::SummarySource source = text::summarySourceOf(transcript);
        QCOMPARE(source.detectedLanguage, std::optional<QString>("yue"));
        // S1 has a stored name; S2 has none and falls back to a numbered label.
        QCOMPARE(text::Summarizer::transcriptPromptText(source), "[0:00] 陳生：早晨\n[0:01] 說話者 2：你好");
    }
};

QTEST_GUILESS_MAIN(tst_StoreSources)
#include "tst_StoreSources.moc"
