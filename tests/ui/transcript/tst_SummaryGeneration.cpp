/*
 * Runs summaries against a scripted model and an in-memory store, and checks what is written,
 * which signals come and when a transcript counts as busy. init() builds a new provider,
 * summarizer, store, transcript and template for every test; cleanup() lets blocked workers go,
 * waits for them and only then drops the store. The model answers on a worker while results reach
 * the test through the event loop, so tests wait on signals or poll. A semaphore lets a test hold
 * the answer back until it has changed something.
 */
#include "../../llm/ScriptedProvider.h"
#include "SegmentFixtures.h"

#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "text/Summarizer.h"
#include "services/SummaryGeneration.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace qelo;
using llm::testing::ScriptedProvider;

// Each test makes its own SummaryGeneration on the stack or in a unique_ptr, so it is gone before
// cleanup() takes the store away.
class TestSummaryGeneration : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedProvider> m_provider;
    // Asks for m_provider through a lambda on this object, so a test can change the provider's
    // script after init() and still reach the same one.
    std::unique_ptr<text::Summarizer> m_summarizer;
    std::unique_ptr<store::StoreContext> m_context;
    store::Transcript *m_transcript = nullptr;
    store::SummaryTemplate *m_template = nullptr;
    // Starts with no permits. A test whose beforeAnswer acquires one blocks the worker until the
    // test releases it.
    QSemaphore m_answer;

private slots:
    void init()
    {
        m_provider = std::make_shared<ScriptedProvider>();
        m_provider->answer = [](const ScriptedProvider::Request &, int) { return llm::Reply(QStringLiteral("# 摘要")); };
        m_summarizer = std::make_unique<text::Summarizer>([this] { return m_provider; },
                                                          [] { return llm::ChineseScript::traditionalHK; });
        auto opened = store::StoreContext::openInMemory();
        QVERIFY(opened);
        m_context = std::move(*opened);
        m_transcript = new store::Transcript(store::TranscriptKind::meeting, QStringLiteral("Weekly"));
        m_transcript->setSegments({segment(0, 3, "hello everyone", "S1")});
        m_transcript->setText(QStringLiteral("hello everyone"));
        m_context->insert(m_transcript);
        m_template = new store::SummaryTemplate(QStringLiteral("會議紀錄"), QStringLiteral("Write minutes."), false);
        m_context->insert(m_template);
        // Saved here so that a later hasChanges() speaks of the summary alone, not of the records
        // made above.
        QVERIFY(m_context->save());
    }
    void cleanup()
    {
        // The wait below has no time limit, so the permits must come first: a worker still blocked
        // on the semaphore, as after a failed check, would hang the run.
        m_answer.release(10);
        QThreadPool::globalInstance()->waitForDone();
        // Permits nobody took would let the next test's answer through before it asks for it.
        m_answer.acquire(m_answer.available());
        m_context.reset();
    }

    void storesTheSummaryWithItsTemplate()
    {
        services::SummaryGeneration generation(*m_summarizer, *m_context);
        QSignalSpy done(&generation, &services::SummaryGeneration::succeeded);
        const store::RecordId id = m_transcript->persistentId();
        QVERIFY(generation.start(*m_transcript, *m_template));
        QVERIFY(generation.isBusy(id));
        // A second start for the same transcript is refused while the first is running. The event
        // loop has not run since, so the first cannot have finished in between.
        QVERIFY(!generation.start(*m_transcript, *m_template));
        QVERIFY(done.wait(60000));
        QCOMPARE(done.first().first().value<store::RecordId>(), id);
        QVERIFY(!generation.isBusy(id));
        QCOMPARE(m_transcript->summary(), std::optional<QString>("# 摘要"));
        QCOMPARE(m_transcript->summaryTemplateName(), std::optional<QString>("會議紀錄"));
        // The summary must be saved by the time the signal arrives, not merely set on the record.
        QVERIFY(!m_context->hasChanges());
    }

    void aFailureLeavesTheSummaryAlone()
    {
        m_transcript->setSummary(QStringLiteral("old"));
        m_provider->answer = [](const ScriptedProvider::Request &, int) {
            return llm::Reply(std::unexpected(llm::LLMError::emptyResponse()));
        };
        services::SummaryGeneration generation(*m_summarizer, *m_context);
        QSignalSpy failed(&generation, &services::SummaryGeneration::failed);
        generation.start(*m_transcript, *m_template);
        QVERIFY(failed.wait(60000));
        // The signal's second argument carries the provider's error message unchanged.
        QCOMPARE(failed.first().at(1).toString(), llm::LLMError::emptyResponse().message);
        QCOMPARE(m_transcript->summary(), std::optional<QString>("old"));
        QVERIFY(!generation.isBusy(m_transcript->persistentId()));
    }

    void aDeletedTranscriptGetsNothing()
    {
        // Holds the worker before its answer, so the transcript is sure to be deleted and saved
        // while the summary is still running.
        m_provider->beforeAnswer = [this](int) { m_answer.acquire(); };
        services::SummaryGeneration generation(*m_summarizer, *m_context);
        QSignalSpy busy(&generation, &services::SummaryGeneration::busyChanged);
        QSignalSpy done(&generation, &services::SummaryGeneration::succeeded);
        generation.start(*m_transcript, *m_template);
        // Taken before the removal, since the pointer is not to be used afterwards; the lookup at
        // the end goes by this id.
        const store::RecordId id = m_transcript->persistentId();
        m_context->remove(m_transcript);
        QVERIFY(m_context->save());
        m_answer.release();
        // One change at the start and one at the end. Waiting for the second is the way to know
        // the run is over, as success must not be reported here.
        QTRY_COMPARE(busy.count(), 2);
        QCOMPARE(done.count(), 0);
        QCOMPARE(m_context->transcript(id), nullptr);
        QVERIFY(!m_context->hasChanges());
    }

    // Each transcript has its own summary running; one does not hold up or refuse another.
    void transcriptsSummarizeSideBySide()
    {
        auto *other = new store::Transcript(store::TranscriptKind::memo, QStringLiteral("Memo"));
        other->setSegments({segment(0, 2, "call back", "S1")});
        other->setText(QStringLiteral("call back"));
        m_context->insert(other);
        QVERIFY(m_context->save());
        services::SummaryGeneration generation(*m_summarizer, *m_context);
        QSignalSpy done(&generation, &services::SummaryGeneration::succeeded);
        // Both are started before the event loop runs, so the second start meets a first that is
        // still busy.
        QVERIFY(generation.start(*m_transcript, *m_template));
        QVERIFY(generation.start(*other, *m_template));
        QTRY_COMPARE(done.count(), 2);
        QCOMPARE(other->summary(), std::optional<QString>("# 摘要"));
        QCOMPARE(m_transcript->summary(), std::optional<QString>("# 摘要"));
    }

    // The program ending stops what runs and waits until no worker uses the model any more; nothing is written
    // after, and no summary starts again.
    void theEndOfTheProgramStopsAndWaits_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped at quit") << false;
        QTest::newRow("destroyed") << true;
    }
    void theEndOfTheProgramStopsAndWaits()
    {
        QFETCH(bool, destroyed);
        m_provider->answersWhenStopped = true;
        auto generation = std::make_unique<services::SummaryGeneration>(*m_summarizer, *m_context);
        QSignalSpy busy(generation.get(), &services::SummaryGeneration::busyChanged);
        QVERIFY(generation->start(*m_transcript, *m_template));
        // Waits until a worker is inside the model; stopping earlier would not show that the end
        // waits for a call under way.
        QTRY_COMPARE(m_provider->answering.load(), 1);
        if (destroyed) {
            generation.reset();
        } else {
            QVERIFY(generation->stopAndWait(std::chrono::seconds(20)));
            QVERIFY(!generation->isBusy(m_transcript->persistentId()));
            // Busy on and busy off have both been signalled by the time stopAndWait() returns,
            // without a turn of the event loop.
            QCOMPARE(busy.count(), 2);
            QVERIFY(!generation->start(*m_transcript, *m_template));
        }
        QCOMPARE(m_provider->answering.load(), 0);
        // A result queued by the worker would be delivered here; the summary must still be empty
        // afterwards.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_transcript->summary(), std::nullopt);
    }

    // A model that does not hear the stop is not waited for beyond the bound.
    void theWaitAtTheEndIsBounded()
    {
        m_provider->beforeAnswer = [this](int) { m_answer.acquire(); };
        services::SummaryGeneration generation(*m_summarizer, *m_context);
        QVERIFY(generation.start(*m_transcript, *m_template));
        QTRY_COMPARE(m_provider->answering.load(), 1);
        // The worker is blocked on the semaphore and cannot end, so 50 milliseconds run out and
        // the answer is false.
        QVERIFY(!generation.stopAndWait(std::chrono::milliseconds(50)));
        m_answer.release();
        // Once the model is let go, a second call finds the work finished and says so; a wait that
        // ran out does not rule out another.
        QVERIFY(generation.stopAndWait(std::chrono::seconds(20)));
    }
};

QTEST_GUILESS_MAIN(TestSummaryGeneration)
#include "tst_SummaryGeneration.moc"
