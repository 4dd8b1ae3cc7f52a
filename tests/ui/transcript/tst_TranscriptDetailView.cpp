/*
 * Drives the detail screen with simulated clicks, keys and menu actions, then checks the record,
 * the store, the job queue and the dialogs that open. For each test init builds settings, store,
 * language model, summarizer, summary runner and queue in that order, and services() hands
 * pointers to them to the views that show() makes. Views must therefore be gone before cleanup
 * takes these objects down. Summaries run on worker threads, and a semaphore lets a test hold an
 * answer back while it looks at the busy state.
 */
#include "../../llm/ScriptedProvider.h"
#include "FakeMediaBackend.h"
#include "ScriptedChooser.h"
#include "SegmentFixtures.h"

#include "app/AppFolders.h"
#include "app/AppSettings.h"
#include "app/JsonSettingsFormat.h"
#include "jobs/TranscriptionQueue.h"
#include "store/StoreContext.h"
#include "store/SummaryTemplate.h"
#include "store/Transcript.h"
#include "text/Summarizer.h"
#include "design/ChoiceControls.h"
#include "design/QelButton.h"
#include "ui/transcript/DetailActions.h"
#include "ui/transcript/DetailAlerts.h"
#include "ui/transcript/MarkdownDocument.h"
#include "ui/transcript/PlayerBar.h"
#include "services/SummaryGeneration.h"
#include "ui/transcript/SummarySheet.h"
#include "ui/transcript/SummaryTab.h"
#include "ui/transcript/TranscriptDetailState.h"
#include "ui/transcript/TranscriptDetailView.h"
#include "ui/transcript/TranscriptDocument.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace qelo;
using llm::testing::ScriptedProvider;
using store::Transcript;
using store::TranscriptKind;
using ui::TranscriptDetailView;
using Format = jobs::Format;

// The detail view of one transcript, shown offscreen over an in-memory store, a real queue and a scripted
// language model; media play through a fake backend.
class TestTranscriptDetailView : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Declared before m_settings, which is built on it, because members are destroyed in reverse
    // order.
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<app::AppSettings> m_settings;
    std::unique_ptr<store::StoreContext> m_context;
    // The summarizer fetches this through a callback, so a test that resets it leaves the
    // summarizer without a model from then on.
    std::shared_ptr<ScriptedProvider> m_provider;
    std::unique_ptr<text::Summarizer> m_summarizer;
    std::unique_ptr<services::SummaryGeneration> m_summaries;
    std::unique_ptr<jobs::TranscriptionQueue> m_queue;
    // A test puts the path to be chosen in answer and reads the suggested file name back from
    // proposedName.
    ScriptedChooser m_chooser;
    // Read through the transcriberReady callback whenever the view asks; changing it sends no
    // signal.
    bool m_ready = true;
    // Ids the view asked to open as subtitle projects, in the order of the requests.
    QList<store::RecordId> m_opened;
    // While set, making a subtitle project fails with this text.
    std::optional<QString> m_subtitleFailure;
    // Holds back the model's answer: a test's beforeAnswer hook takes a permit on the worker, and
    // the test releases one when the answer may go on.
    QSemaphore m_answer;

    // The callbacks capture this and read the members when called, so a test can change readiness
    // or the failure text after the view has been shown.
    ui::DetailServices services()
    {
        ui::DetailServices made;
        made.context = m_context.get();
        made.settings = m_settings.get();
        made.summaries = m_summaries.get();
        made.queue = m_queue.get();
        made.transcriberReady = [this] { return m_ready; };
        made.chooser = &m_chooser;
        made.makeSubtitleProject = [this](Transcript &, int) -> std::expected<store::RecordId, QString> {
            if (m_subtitleFailure)
                return std::unexpected(*m_subtitleFailure);
            // No record is made. The fixed id 99 only lets a test recognise in m_opened that a new
            // project was opened rather than an existing one.
            return store::RecordId{store::Entity::transcript, 99};
        };
        made.openSubtitleProject = [this](const store::RecordId &id) { m_opened << id; };
        return made;
    }

    // Inserts and saves a transcript, and returns a pointer the tests use but never delete. With
    // audio it also writes a small file under a unique name into the recordings folder; its four
    // bytes are no decodable sound, so a transcription job for it ends in failure, which several
    // tests wait for.
    Transcript *add(TranscriptKind kind, const QString &title, bool withAudio)
    {
        auto *transcript = new Transcript(kind, title);
        if (withAudio) {
            const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");
            QFile file(QDir(app::recordingsDirectory()).filePath(name));
            if (file.open(QIODevice::WriteOnly))
                file.write("RIFF");
            transcript->setAudioFileName(name);
            // The tests count on these 33 seconds: the player bar shows them as 0:33, and a record
            // with a length and no segments reads as "nothing recognised" rather than
            // "interrupted".
            transcript->setDuration(33);
        }
        m_context->insert(transcript);
        (void)m_context->save();
        return transcript;
    }

    // A saved meeting with three speakers, a translation on the first segment only, and a summary.
    // It is saved again after being filled, so tests start with no pending changes.
    Transcript *meeting()
    {
        Transcript *transcript = add(TranscriptKind::meeting, QStringLiteral("Weekly"), true);
        transcript->setSegments({segment(0, 4, "大家好", "S1", QStringLiteral("Hello all")),
                                 segment(4, 9, "預算", "S2"), segment(9, 15, "好", "S3")});
        // Matches the segments joined by line breaks, the same form that an edit in the document
        // produces.
        transcript->setText(QStringLiteral("大家好\n預算\n好"));
        transcript->setSummary(QStringLiteral("# 摘要\n- 一"));
        (void)m_context->save();
        return transcript;
    }

    // Shows a view over a fresh fake backend. The caller's backend pointer is set before the
    // backend is moved into the player, and is good only while the returned view lives.
    std::unique_ptr<TranscriptDetailView> show(Transcript &transcript, FakeMediaBackend **backend = nullptr)
    {
        auto fake = std::make_unique<FakeMediaBackend>();
        if (backend)
            *backend = fake.get();
        auto view = std::make_unique<TranscriptDetailView>(
            services(), transcript.persistentId(), std::make_unique<ui::TranscriptPlayer>(std::move(fake)));
        view->resize(900, 640);
        view->show();
        view->activateWindow();
        // The focus checks need an active window, since no widget has the keyboard focus in an
        // inactive one. This helper returns a value, so it warns here instead of using QVERIFY,
        // which returns nothing.
        if (!QTest::qWaitForWindowActive(view.get()))
            qWarning("the view did not become active");
        return view;
    }

    // The caret after the last segment's text (the document ends with an empty paragraph).
    static QTextCursor endOfLastSegment(ui::TranscriptDocument &document)
    {
        QTextCursor cursor(document.document());
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.movePosition(QTextCursor::EndOfBlock);
        return cursor;
    }

    static bool saved(store::StoreContext &context) { return !context.hasChanges(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Set once before the first test, so that data folders looked up through this variable
        // land in the temporary folder.
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        // Changes then happen at once and the tests need not wait for animations; only the raw
        // text test turns motion on, for a while.
        qputenv("QELO_REDUCE_MOTION", "1");
    }

    void init()
    {
        // The folder lives as long as the test object, so a value written to this file by one test
        // is still there for the next.
        m_defaults = std::make_unique<QSettings>(m_folder.filePath(QStringLiteral("settings.json")),
                                                 app::jsonSettingsFormat());
        m_settings = std::make_unique<app::AppSettings>(*m_defaults);
        m_context = std::move(*store::StoreContext::openInMemory());
        m_provider = std::make_shared<ScriptedProvider>();
        // Each request gets the same one-line answer, so a generated summary can be told from the
        // one meeting() sets.
        m_provider->answer = [](const ScriptedProvider::Request &, int) { return llm::Reply(QStringLiteral("# 新摘要")); };
        m_summarizer = std::make_unique<text::Summarizer>([this] { return m_provider; },
                                                          [] { return llm::ChineseScript::traditionalHK; });
        m_summaries = std::make_unique<services::SummaryGeneration>(*m_summarizer, *m_context);
        // The queue's callback keeps this plain pointer, so the queue must be destroyed before the
        // store, as cleanup does.
        store::StoreContext *context = m_context.get();
        m_queue = std::make_unique<jobs::TranscriptionQueue>(
            jobs::JobServices{.store = [context] { return context; }, .settings = m_settings.get()});
        // All tests run on one object, so whatever a test changed in these members would carry
        // over without this reset.
        m_ready = true;
        m_opened.clear();
        m_subtitleFailure.reset();
        m_chooser = {};
    }

    void cleanup()
    {
        // Frees workers still waiting for a permit, also when a test stopped early at a failed
        // check. Without it waitForDone would wait for them without end.
        m_answer.release(10);
        QThreadPool::globalInstance()->waitForDone();
        // Permits nobody took would let the next test's answer through before it asks for it.
        m_answer.acquire(m_answer.available());
        // The summary runner and the queue both refer to the store, so they go before it.
        m_summaries.reset();
        m_queue.reset();
        m_context.reset();
    }

    // The space bar is typed into the title, the transcript and the summary editor, and plays and pauses
    // everywhere else in the view.
    void spaceIsTypedIntoFieldsAndPlaysElsewhere()
    {
        Transcript *transcript = meeting();
        auto view = show(*transcript);
        ui::TranscriptPlayer &player = view->player();
        // Without media the player could not start, and the checks below that it is not playing
        // would prove nothing.
        QVERIFY(player.hasMedia());

        view->titleField()->setFocus();
        QTRY_VERIFY(view->titleField()->hasFocus());
        // Puts the caret behind the last letter, so the space is appended and the title becomes
        // "Weekly " with the blank kept.
        QTest::keyClick(view->titleField(), Qt::Key_End);
        QTest::keyClick(view->titleField(), Qt::Key_Space);
        QCOMPARE(transcript->title(), QStringLiteral("Weekly "));
        QVERIFY(!player.isPlaying());

        ui::TranscriptDocument *document = view->document();
        document->setFocus();
        QTRY_VERIFY(document->hasFocus());
        document->setTextCursor(endOfLastSegment(*document));
        QTest::keyClick(document, Qt::Key_Space);
        QCOMPARE(transcript->segments().last().text, QStringLiteral("好 "));
        QVERIFY(!player.isPlaying());

        view->tabBar()->setSelection(QVariant::fromValue(ui::DetailTab::summary));
        QCOMPARE(view->state().tab(), ui::DetailTab::summary);
        // The test never sets the focus itself here: clicking the edit button has to give the
        // editor the keyboard.
        QTest::mouseClick(view->summaryTab()->editButton(), Qt::LeftButton);
        QPlainTextEdit *editor = view->summaryTab()->editor();
        QTRY_VERIFY(editor->hasFocus());
        editor->moveCursor(QTextCursor::End);
        QTest::keyClick(editor, Qt::Key_Space);
        // The editor works on the Markdown source, so the stored summary is the old source plus
        // one space, heading and list marks included.
        QCOMPARE(transcript->summary(), std::optional<QString>("# 摘要\n- 一 "));
        QVERIFY(!player.isPlaying());

        // The tab bar takes no text, so here the space bar reaches the player: the first press
        // plays and the second pauses.
        view->tabBar()->setFocus();
        QTRY_VERIFY(view->tabBar()->hasFocus());
        QTest::keyClick(view->tabBar(), Qt::Key_Space);
        QVERIFY(player.isPlaying());
        QTest::keyClick(view->tabBar(), Qt::Key_Space);
        QVERIFY(!player.isPlaying());
    }

    // Typing writes the record at once; the store saves when the field loses the keyboard, on "完成", when
    // the view goes and on quit.
    void editsAreSavedWhenEditingEndsAndOnQuit()
    {
        Transcript *transcript = meeting();
        auto view = show(*transcript);

        view->titleField()->setFocus();
        QTRY_VERIFY(view->titleField()->hasFocus());
        QTest::keyClicks(view->titleField(), QStringLiteral("!"));
        QCOMPARE(transcript->title(), QStringLiteral("Weekly!"));
        QVERIFY(!saved(*m_context));
        // Moving the focus is the only thing that happens between the two checks, so losing it
        // must be what saves.
        view->document()->setFocus();
        QTRY_VERIFY(view->document()->hasFocus());
        QVERIFY(saved(*m_context));

        view->document()->setTextCursor(endOfLastSegment(*view->document()));
        QTest::keyClicks(view->document(), QStringLiteral("ok"));
        // The typed letters go into the last segment, and the record's full text is rebuilt from
        // all three.
        QCOMPARE(transcript->text(), QStringLiteral("大家好\n預算\n好ok"));
        QVERIFY(!saved(*m_context));
        view->titleField()->setFocus();
        QTRY_VERIFY(view->titleField()->hasFocus());
        QVERIFY(saved(*m_context));

        view->state().setTab(ui::DetailTab::summary);
        QTest::mouseClick(view->summaryTab()->editButton(), Qt::LeftButton);
        QTRY_VERIFY(view->summaryTab()->editor()->hasFocus());
        QTest::keyClicks(view->summaryTab()->editor(), QStringLiteral("x"));
        QVERIFY(!saved(*m_context));
        // The button has two effects to check: it saves the pending letter and it leaves the
        // editor.
        QTest::mouseClick(view->summaryTab()->doneButton(), Qt::LeftButton);
        QVERIFY(saved(*m_context));
        QVERIFY(!view->summaryTab()->isEditing());

        view->titleField()->setFocus();
        QTRY_VERIFY(view->titleField()->hasFocus());
        QTest::keyClicks(view->titleField(), QStringLiteral("?"));
        QVERIFY(!saved(*m_context));
        // The title field still has the keyboard at this point, so no loss of focus could have
        // saved the edit before the quit signal.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(saved(*m_context));

        // Changed on the record and not through a field, so no editor has anything to finish and
        // hiding the view has to save by itself.
        transcript->setTitle(QStringLiteral("Last"));
        view->hide();
        QVERIFY(saved(*m_context));
    }

    // A dictation: no tabs, no player without audio, copy and export only; its raw text on request.
    void dictationShowsItsTextWithoutTabs()
    {
        // The empty title makes the title field offer the text as its placeholder, and the lack of
        // audio removes the player and re-transcription.
        Transcript *dictation = add(TranscriptKind::dictation, QString(), false);
        dictation->setText(QStringLiteral("你好"));
        dictation->setRawText(QStringLiteral("你 好"));
        dictation->setTranslatedText(QStringLiteral("Hello"));
        auto view = show(*dictation);
        // The view returns null for a part it does not have, as opposed to a part that is there
        // but disabled.
        QCOMPARE(view->tabBar(), nullptr);
        QCOMPARE(view->playerBar(), nullptr);
        QCOMPARE(view->retranscribeButton(), nullptr);
        QCOMPARE(view->subtitleButton(), nullptr);
        QVERIFY(view->copyButton());
        QCOMPARE(view->exportMenu()->actions().size(), 4);
        QCOMPARE(view->titleField()->placeholderText(), QStringLiteral("你好"));
        QVERIFY(view->metaText().startsWith(QStringLiteral("聽寫 · ")));
        // Text, raw text and translation all differ, so the clipboard shows which of them was
        // copied.
        view->copyText();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("你好"));
    }

    // The action bar by kind: re-transcription needs audio and a ready engine and is refused while a job
    // for the transcript waits or runs; subtitle projects are made from transcripts with segments and
    // opened from subtitle projects.
    void actionBarFollowsKindAudioAndQueue()
    {
        // With neither audio nor segments there is nothing to transcribe again and nothing to make
        // subtitles from, so both buttons are absent.
        Transcript *memoWithoutAudio = add(TranscriptKind::memo, QStringLiteral("m"), false);
        auto plain = show(*memoWithoutAudio);
        QCOMPARE(plain->retranscribeButton(), nullptr);
        QCOMPARE(plain->subtitleButton(), nullptr);
        plain.reset();

        Transcript *project = add(TranscriptKind::subtitle, QStringLiteral("p"), true);
        auto subtitles = show(*project);
        QCOMPARE(subtitles->subtitleButton()->toolTip(), QStringLiteral("編輯字幕"));
        QTest::mouseClick(subtitles->subtitleButton(), Qt::LeftButton);
        // A subtitle project opens under its own id; an id of 99 here would mean that a new
        // project had been made from it.
        QCOMPARE(m_opened, QList<store::RecordId>{project->persistentId()});
        subtitles.reset();

        Transcript *transcript = meeting();
        // Cleared before the view is made. The transcript has audio, so the button exists but is
        // disabled.
        m_ready = false;
        auto view = show(*transcript);
        QCOMPARE(view->subtitleButton()->toolTip(), QStringLiteral("製作字幕"));
        QVERIFY(!view->retranscribeButton()->isEnabled());
        // Nothing tells the view about this change, so the test calls the action directly and does
        // not count on the button having caught up.
        m_ready = true;
        view->retranscribe(); // the button refuses; the action itself still queues
        QCOMPARE(m_queue->jobs().size(), 1);
        const jobs::TranscriptionJob job = m_queue->jobs().first();
        QCOMPARE(job.transcriptID, std::optional(transcript->persistentId()));
        QVERIFY(job.identifySpeakers);
        QVERIFY(job.translate);
        QVERIFY(view->hasActiveJob());
        QVERIFY(!view->retranscribeButton()->isEnabled());
        // The stand-in audio cannot be decoded: the job fails and the button comes back.
        QTRY_VERIFY(!view->hasActiveJob());
        // Readiness is true by now, so once the job has ended nothing is left to hold the button
        // back.
        QVERIFY(view->retranscribeButton()->isEnabled());

        m_subtitleFailure = QStringLiteral("disk full");
        QTest::mouseClick(view->subtitleButton(), Qt::LeftButton);
        QVERIFY(view->openAlert());
        QVERIFY(qobject_cast<ui::ErrorAlert *>(view->openAlert().data()));
        // Accepting the alert also clears the message in the state, so the two do not drift apart.
        view->openAlert()->accept();
        QCOMPARE(view->state().errorMessage(), std::nullopt);
        m_subtitleFailure.reset();
        QTest::mouseClick(view->subtitleButton(), Qt::LeftButton);
        // Only the last id is compared, because the list still holds the subtitle project opened
        // earlier in this test.
        QCOMPARE(m_opened.last(), (store::RecordId{store::Entity::transcript, 99}));
    }

    // A memo without segments says "轉錄中…" while its job waits and "沒有辨識到文字" once it failed.
    void emptyTranscriptFollowsItsJob()
    {
        Transcript *memo = add(TranscriptKind::memo, QStringLiteral("m"), true);
        auto view = show(*memo);
        using Page = TranscriptDetailView::TranscriptTabPage;
        // The length of 33 seconds from add() and the empty queue lead to this page and not to the
        // interrupted one.
        QCOMPARE(view->transcriptTabPage(), Page::nothingRecognised);
        view->retranscribe();
        // Compared without waiting: the page has to change as soon as the job is queued.
        QCOMPARE(view->transcriptTabPage(), Page::transcribing);
        QTRY_COMPARE(view->transcriptTabPage(), Page::nothingRecognised);
        // A failed job stays in the queue's list, where its stage can still be read.
        QCOMPARE(m_queue->jobs().first().stage.kind, jobs::TranscriptionJob::Stage::Kind::failed);
    }

    // A memo whose transcription was cut short (it never got a length) says so and offers "重新轉錄", which
    // queues it again; it does not claim that nothing was recognised.
    void interruptedTranscriptionOffersToTranscribeAgain()
    {
        Transcript *memo = add(TranscriptKind::memo, QStringLiteral("m"), true);
        // Overrides the 33 seconds from add(). No length, no segments and no job together mean
        // that a transcription was cut short.
        memo->setDuration(0);
        auto view = show(*memo);
        using Page = TranscriptDetailView::TranscriptTabPage;
        QCOMPARE(view->transcriptTabPage(), Page::interrupted);
        design::QelButton *again = nullptr;
        // Looked up by its label; the visibility test skips buttons on pages that are not shown at
        // the moment.
        for (design::QelButton *button : view->findChildren<design::QelButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("重新轉錄"))
                again = button;
        QVERIFY(again);
        QVERIFY(again->isEnabled());
        QTest::mouseClick(again, Qt::LeftButton);
        QCOMPARE(m_queue->jobs().size(), 1);
        QCOMPARE(m_queue->jobs().first().transcriptID, std::optional(memo->persistentId()));
        QCOMPARE(view->transcriptTabPage(), Page::transcribing);
    }

    void renamingASpeakerStoresTheTrimmedName()
    {
        Transcript *transcript = meeting();
        auto view = show(*transcript);
        // The action names the speaker by key after the colon, so S2 is renamed wherever it
        // speaks, not just in one segment.
        view->document()->performAction(QStringLiteral("speaker:S2"));
        auto *dialog = qobject_cast<ui::SpeakerNameAlert *>(view->openAlert().data());
        QVERIFY(dialog);
        // It opens with the name shown now, chosen whole.
        QCOMPARE(dialog->field()->text(), transcript->speakerName(QStringLiteral("S2")));
        QCOMPARE(dialog->field()->selectedText(), dialog->field()->text());
        // Blanks in front and a tab behind check that both ends are trimmed and that tabs count as
        // white space.
        dialog->field()->setText(QStringLiteral("  Grace\t"));
        dialog->accept();
        QCOMPARE(transcript->speakerName(QStringLiteral("S2")), QStringLiteral("Grace"));
        QVERIFY(saved(*m_context));
        // The heading sets it in capitals; the name keeps its case, and the rename field shows it so.
        QTRY_VERIFY(view->document()->toPlainText().contains(QStringLiteral("GRACE")));
        view->document()->performAction(QStringLiteral("speaker:S2"));
        dialog = qobject_cast<ui::SpeakerNameAlert *>(view->openAlert().data());
        QVERIFY(dialog);
        QCOMPARE(dialog->field()->text(), QStringLiteral("Grace"));
        dialog->reject();
    }

    // The export proposes a safe file name and writes the file; a failed write shows "出現問題".
    void exportWritesTheChosenFile()
    {
        Transcript *transcript = meeting();
        // The slash becomes a hyphen, while the tab and the control character are dropped: Q3/Q4,
        // tab, plan, control character gives Q3-Q4plan, and the format adds .srt.
        transcript->setTitle(QStringLiteral("Q3/Q4\tplan\x01"));
        auto view = show(*transcript);
        m_chooser.answer = m_folder.filePath(QStringLiteral("out.srt"));
        // The first menu entry is SRT, as the proposed ending and the written content both show.
        view->exportMenu()->actions().at(0)->trigger();
        QCOMPARE(m_chooser.proposedName, QStringLiteral("Q3-Q4plan.srt"));
        QFile written(*m_chooser.answer);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The first segment starts at 0, hence the zero time stamp. The check stops before the end
        // time, so it does not fix how long the cue lasts.
        QVERIFY(written.readAll().startsWith("1\n00:00:00,000 --> "));
        QVERIFY(!view->openAlert());

        // The parent folders do not exist, so the file cannot be opened for writing and the export
        // has to report it.
        m_chooser.answer = m_folder.filePath(QStringLiteral("missing/folder/out.txt"));
        view->exportTranscript(Format::txt);
        QVERIFY(qobject_cast<ui::ErrorAlert *>(view->openAlert().data()));
    }

    // The sheet starts on the oldest template; the chosen one is run on a worker and its summary stored,
    // with the summary tab shown, while the header says "生成摘要中".
    void summarySheetGeneratesFromTheChosenTemplate()
    {
        // The newer template is inserted first and dated two minutes after the other, so a sheet
        // that kept the order of insertion would start on the wrong one.
        auto *newer = new store::SummaryTemplate(QStringLiteral("待辦"), QStringLiteral("List actions."), false);
        newer->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(60));
        auto *older = new store::SummaryTemplate(QStringLiteral("會議紀錄"), QStringLiteral("Write minutes."), false);
        older->setCreatedAt(QDateTime::currentDateTimeUtc().addSecs(-60));
        m_context->insert(newer);
        m_context->insert(older);
        Transcript *transcript = meeting();
        transcript->setSummary(std::nullopt);
        (void)m_context->save();
        auto view = show(*transcript);
        view->state().setTab(ui::DetailTab::summary);
        QVERIFY(view->summaryTab()->showsEmptyState());
        QTest::mouseClick(view->summaryTab()->generateButton(), Qt::LeftButton);
        // A guarded pointer turns null when the sheet is deleted, which is what the wait for
        // !sheet further down relies on.
        QPointer<ui::SummarySheet> sheet = view->openSummarySheetDialog();
        QVERIFY(sheet);
        QCOMPARE(sheet->selection(), std::optional(older->persistentId()));
        QCOMPARE(sheet->rows().first()->name(), QStringLiteral("會議紀錄"));

        // Switches away from the summary while the sheet is open, so finding the summary tab
        // selected at the end proves that the view changed it.
        view->state().setTab(ui::DetailTab::transcript);
        // The worker stops here until the test releases a permit, which keeps the busy state in
        // place long enough to be checked.
        m_provider->beforeAnswer = [this](int) { m_answer.acquire(); };
        // Rows run from oldest to newest, so index 1 is the newer template and the choice differs
        // from the one preselected.
        QTest::mouseClick(sheet->rows().at(1), Qt::LeftButton);
        QCOMPARE(sheet->selection(), std::optional(newer->persistentId()));
        QTest::keyClick(sheet, Qt::Key_Return);
        QTRY_VERIFY(!sheet);
        QCOMPARE(view->busy(), std::optional<QString>("生成摘要中"));
        QVERIFY(!view->summaryTab()->generateButton()->isEnabled());
        m_answer.release();
        // The result comes from a worker, so the test keeps the event loop running until the
        // summary has reached the record.
        QTRY_COMPARE(transcript->summary(), std::optional<QString>("# 新摘要"));
        QCOMPARE(transcript->summaryTemplateName(), std::optional<QString>("待辦"));
        QCOMPARE(view->state().tab(), ui::DetailTab::summary);
        QTRY_COMPARE(view->busy(), std::nullopt);
        QVERIFY(!view->summaryTab()->showsEmptyState());
    }

    void generateDoesNothingForADeletedTemplate()
    {
        auto *only = new store::SummaryTemplate(QStringLiteral("A"), QStringLiteral("a"), false);
        m_context->insert(only);
        Transcript *transcript = meeting();
        auto view = show(*transcript);
        view->openSummarySheet();
        // The sheet is opened while the template still exists, so its row and selection outlast
        // the record removed next.
        QPointer<ui::SummarySheet> sheet = view->openSummarySheetDialog();
        m_context->remove(only);
        (void)m_context->save();
        sheet->generateFromSelection();
        // The sheet stays open, and no run has been started for the transcript.
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(!m_summaries->isBusy(transcript->persistentId()));
    }

    // Without a language model "生成摘要" says so at once, before a template is picked.
    void summaryWithoutALanguageModelSaysSoFirst()
    {
        m_context->insert(new store::SummaryTemplate(QStringLiteral("A"), QStringLiteral("a"), false));
        Transcript *transcript = meeting();
        transcript->setSummary(std::nullopt);
        (void)m_context->save();
        auto view = show(*transcript);
        // Taken away only after the view is shown, so the model has to be looked up at the click
        // and not when the view is made.
        m_provider.reset();
        view->state().setTab(ui::DetailTab::summary);
        QTest::mouseClick(view->summaryTab()->generateButton(), Qt::LeftButton);
        // The alert comes in place of the sheet, not on top of it.
        QVERIFY(!view->openSummarySheetDialog());
        QVERIFY(qobject_cast<ui::ErrorAlert *>(view->openAlert().data()));
        QCOMPARE(view->state().errorMessage(), std::optional(llm::LLMError::unavailable().message));
        QVERIFY(!m_summaries->isBusy(transcript->persistentId()));
    }

    // "顯示原始辨識" opens the raw text over 0.15 s and closes it the same way.
    void theRawTextOpensAndClosesGently()
    {
        Transcript *transcript = add(TranscriptKind::dictation, QStringLiteral("Note"), false);
        transcript->setRawText(QStringLiteral("嗯 我哋 聽日 開會 呀 然後 再 傾 下 預算 同 人手 嘅 安排"));
        transcript->setText(QStringLiteral("我哋聽日開會，再傾下預算同人手嘅安排。"));
        (void)m_context->save();
        auto view = show(*transcript);
        // Both widgets are found by object name, so renaming them in the view would make the check
        // below fail.
        auto *toggle = view->findChild<QAbstractButton *>(QStringLiteral("rawToggle"));
        auto *raw = view->findChild<QWidget *>(QStringLiteral("rawText"));
        QVERIFY(toggle && raw);
        QTRY_VERIFY(toggle->isVisible());
        QVERIFY(!raw->isVisible());
        // Set after the view was made: the setting has to be read at each click and not once at
        // the start.
        qputenv("QELO_REDUCE_MOTION", "0");
        toggle->click();
        QVERIFY(raw->isVisible());
        // Right after the click the text is visible but capped below its natural height, so the
        // opening has begun and is not yet complete.
        QVERIFY(raw->maximumHeight() < raw->sizeHint().height());
        // The cap is lifted at the end, so the text is not cut off if it later needs more room.
        QTRY_COMPARE(raw->maximumHeight(), QWIDGETSIZE_MAX);
        QVERIFY(raw->isVisible());
        toggle->click();
        // While closing, the text stays visible as it shrinks and is hidden only at the end. The
        // cap is lifted again then, ready for the next opening.
        QVERIFY(raw->isVisible());
        QTRY_VERIFY(!raw->isVisible());
        QCOMPARE(raw->maximumHeight(), QWIDGETSIZE_MAX);
        // With motion reduced again, the same click reaches the final state at once, so the next
        // checks do not wait.
        qputenv("QELO_REDUCE_MOTION", "1");
        toggle->click();
        QVERIFY(raw->isVisible());
        QCOMPARE(raw->maximumHeight(), QWIDGETSIZE_MAX);
    }

    // A summary goes on when its view closes (another row selected, another section): it is stored, and the
    // transcript opened again shows it running, then done.
    void aSummaryOutlivesItsView()
    {
        auto *only = new store::SummaryTemplate(QStringLiteral("A"), QStringLiteral("a"), false);
        m_context->insert(only);
        Transcript *transcript = meeting();
        transcript->setSummary(std::nullopt);
        (void)m_context->save();
        m_provider->beforeAnswer = [this](int) { m_answer.acquire(); };

        auto view = show(*transcript);
        // Skips the sheet and starts the run directly. The worker is held back, so the run is
        // still going when the view is destroyed.
        view->generateSummary(*only);
        view.reset();
        view = show(*transcript);
        // This view was made after the run began and saw no start signal, so it has to ask the
        // summary runner for the current state.
        QCOMPARE(view->busy(), std::optional<QString>("生成摘要中"));
        QVERIFY(!view->summaryTab()->generateButton()->isEnabled());
        // No view exists when the answer arrives, so storing and saving the summary cannot depend
        // on one.
        view.reset();

        m_answer.release();
        QTRY_COMPARE(transcript->summary(), std::optional<QString>("# 新摘要"));
        QCOMPARE(transcript->summaryTemplateName(), std::optional<QString>("A"));
        QVERIFY(saved(*m_context));
        view = show(*transcript);
        QCOMPARE(view->busy(), std::nullopt);
        view->state().setTab(ui::DetailTab::summary);
        QVERIFY(!view->summaryTab()->showsEmptyState());
    }

    // A summary that finishes after its transcript was deleted writes nothing.
    void aLateSummaryWritesNothing()
    {
        auto *only = new store::SummaryTemplate(QStringLiteral("A"), QStringLiteral("a"), false);
        m_context->insert(only);
        Transcript *transcript = meeting();
        transcript->setSummary(std::nullopt);
        (void)m_context->save();
        m_provider->beforeAnswer = [this](int) { m_answer.acquire(); };

        auto view = show(*transcript);
        // Attached before the run starts so that it counts both changes, one when the run begins
        // and one when it ends.
        QSignalSpy busy(m_summaries.get(), &services::SummaryGeneration::busyChanged);
        view->generateSummary(*only);
        // Copied before the removal, because the record is not to be read after it.
        const store::RecordId id = transcript->persistentId();
        m_context->remove(transcript);
        (void)m_context->save();
        m_answer.release();
        // The second change marks the end of the run; only then does finding no record show that
        // the late answer did not bring it back.
        QTRY_COMPARE(busy.count(), 2);
        QCOMPARE(m_context->transcript(id), nullptr);
        // The view stays open but disabled, and its actions, called directly here, must cope with
        // a record that is gone.
        QVERIFY(!view->isEnabled());
        view->copyText();
        view->retranscribe();
        QVERIFY(m_queue->jobs().isEmpty());
    }

    // A bar over a player with nothing loaded: play disabled, both times 0:00, a click seeks nowhere; without
    // the shortcut the space bar is left alone.
    void anEmptyPlayerBarDoesNothing()
    {
        auto fake = std::make_unique<FakeMediaBackend>();
        FakeMediaBackend *backend = fake.get();
        ui::TranscriptPlayer player(std::move(fake));
        QWidget scope;
        // The bar belongs to scope and refers to the player. Locals are destroyed in reverse
        // order, so scope, declared later, takes the bar down while the player still exists.
        auto *bar = new ui::PlayerBar(player, false, &scope, &scope);
        scope.resize(600, 40);
        scope.show();
        QVERIFY(!bar->playButton()->isEnabled());
        QCOMPARE(bar->positionText(), QStringLiteral("0:00"));
        QCOMPARE(bar->lengthText(), QStringLiteral("0:00"));
        // With a length of zero no place on the scrubber stands for a time, so the click leaves
        // the position at 0.
        QTest::mouseClick(bar->scrubber(), Qt::LeftButton, {}, QPoint(40, 8));
        QCOMPARE(player.currentTime(), 0.0);
        QTest::keyClick(&scope, Qt::Key_Space);
        // One check covers both inputs: neither the click nor the space bar reached the backend.
        QVERIFY(backend->calls.isEmpty());
    }

    // The bar shows and drives the view's player: times, a click on the scrubber seeks without playing, the
    // speed menu sets the rate.
    void thePlayerBarFollowsThePlayer()
    {
        Transcript *transcript = meeting();
        FakeMediaBackend *backend = nullptr;
        auto view = show(*transcript, &backend);
        ui::PlayerBar *bar = view->playerBar();
        QVERIFY(bar->playButton()->isEnabled());
        QCOMPARE(bar->lengthText(), QStringLiteral("0:33"));
        // 3725 s is 1 hour (3600), 2 minutes (120) and 5 seconds, shown as 1:02:05. It lies beyond
        // the 33 s length, so the text shows the reported time without limiting it.
        backend->report(3725);
        QCOMPARE(bar->positionText(), QStringLiteral("1:02:05"));
        // A known width makes the result exact: a click at 100 of 200 is halfway, and half of 33 s
        // is 16.5 s.
        bar->scrubber()->resize(200, 16);
        QTest::mouseClick(bar->scrubber(), Qt::LeftButton, {}, QPoint(100, 8));
        QCOMPARE(view->player().currentTime(), 16.5);
        QVERIFY(!view->player().isPlaying());
        // The fourth entry stands for 1.5; the player's rate and the label on the button both have
        // to follow it.
        bar->speedMenu()->actions().at(3)->trigger();
        QCOMPARE(view->player().rate(), 1.5f);
        QCOMPARE(bar->speedButton()->text(), QStringLiteral("1.5×"));
    }
};

QTEST_MAIN(TestTranscriptDetailView)
#include "tst_TranscriptDetailView.moc"
