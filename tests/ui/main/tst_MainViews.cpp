/*
 * Drives the main window and its pages over a LibraryFixture and checks what a user would see
 * after clicks, typing, drops and changes of the speech state. A test that shows a view makes its
 * fixture first, so the view goes before the objects it points to. Some changes reach a page
 * within the call and are compared at once, others need turns of the event loop and are waited for
 * with the QTRY macros. Requests for a section wait in the shared AppNotifications, outside the
 * fixture, so a test that makes one also lets a window use it up.
 */
#include "LibraryFixture.h"

#include <QFontMetricsF>
#include <QScopeGuard>

#include "app/AppNotifications.h"
#include "design/ChoiceControls.h"
#include "design/Fields.h"
#include "design/LayoutPieces.h"
#include "design/Motion.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "design/Toggles.h"
#include "ui/main/FilesView.h"
#include "ui/main/HistoryView.h"
#include "ui/main/PageText.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Navigation.h"
#include "ui/main/RecorderPanel.h"
#include "ui/main/RecordingsView.h"
#include "ui/main/Sidebar.h"
#include "ui/main/TranscriptList.h"
#include "ui/main/TranscriptListModel.h"
#include "ui/main/VocabularyModel.h"
#include "ui/main/VocabularyView.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QThreadPool>

using namespace qelo;
using namespace qelo::ui;
using namespace Qt::StringLiterals;
using store::TranscriptKind;

class tst_MainViews : public QObject
{
    Q_OBJECT

private slots:
    // Every text runs to thousands of UTF-16 units, 14 * 800 = 11200 in the first row, far more
    // than its lines can show.
    void longTextsWrapFromTheirStart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxLines");

        QTest::newRow("words, two lines") << u"budget review "_s.repeated(800) << 2;
        // With narrow letters many more characters fit in a line, so a cut after a fixed small
        // number of them would leave lines too short.
        QTest::newRow("narrow letters, two lines") << u"il1. "_s.repeated(2000) << 2;
        QTest::newRow("Chinese, one line") << u"今天的會議討論了下一季的計劃。"_s.repeated(400) << 1;
        // Each emoji takes two units, so a cut at the wrong place would split one.
        QTest::newRow("emoji, two lines") << u"😀"_s.repeated(3000) << 2;
    }

    // A row shows the start of a long text, its last line elided, whatever the text's length.
    void longTextsWrapFromTheirStart()
    {
        QFETCH(QString, text);
        QFETCH(int, maxLines);
        const QFont font = qelo::design::Theme::font(qelo::design::Face::regular, 13);
        const QStringList lines = qelo::ui::wrappedLines(text, font, 320, maxLines);
        QCOMPARE(lines.size(), maxLines);
        QVERIFY(lines.last().endsWith(u'…'));
        // With one line the first is also the elided one, so its ellipsis is taken off before
        // comparing. With two lines the first must be found in the text as it stands.
        QVERIFY(text.startsWith(lines.first().chopped(maxLines == 1 ? 1 : 0).trimmed()));
        for (const QString &line : lines) {
            QVERIFY(QFontMetricsF(font).horizontalAdvance(line) <= 320);
            // Half of a surrogate pair at either end would mean that the cut went through an
            // emoji.
            QVERIFY(!line.back().isHighSurrogate() && !line.front().isLowSurrogate());
        }
        // The same lines as for a text that ends soon after what they show.
        QCOMPARE(qelo::ui::wrappedLines(text.first(700), font, 320, maxLines), lines);
    }

    void opensAtItsDefaultSizeAndKeepsItsMinimum()
    {
        LibraryFixture fixture;
        MainWindow window(fixture.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), "QELO");
        QCOMPARE(window.size(), QSize(1280, 800));
        QVERIFY(!window.isRail());
        window.resize(400, 300);
        // Both sides asked for are below the minimum, so 400 by 300 becomes 834 by 600.
        QCOMPARE(window.size(), QSize(834, 600));
    }

    // 1159 and 1160 stand on either side of the limit, and 834 is the narrowest the window gets.
    void showsTheRailBelowTheFullSidebarWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<int>("sidebarWidth");
        QTest::newRow("1159 wide") << 1159 << true << 64;
        QTest::newRow("1160 wide") << 1160 << false << 232;
        QTest::newRow("minimum") << 834 << true << 64;
    }
    void showsTheRailBelowTheFullSidebarWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, rail);
        QFETCH(int, sidebarWidth);
        LibraryFixture fixture;
        MainWindow window(fixture.services());
        window.show();
        window.resize(width, 800);
        QCOMPARE(window.isRail(), rail);
        // The window's form changes within the resize, while the sidebar may take some turns to
        // reach its width.
        QTRY_COMPARE(window.sidebar()->width(), sidebarWidth);
        // Rows have a tool tip in the rail and none in the full sidebar, so being empty must be
        // the opposite of rail.
        QCOMPARE(window.sidebar()->item(MainSection::history)->toolTip().isEmpty(), !rail);
    }

    void sidebarSelectionSlidesOnAClickOnly_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<bool>("rail");

        QTest::newRow("sidebar") << false << false;
        QTest::newRow("rail") << false << true;
        QTest::newRow("reduced motion") << true << false;
    }

    // A click slides the selection fill from the old row to the new one (at once under reduced motion); a
    // change of section that is no click moves it at once.
    void sidebarSelectionSlidesOnAClickOnly()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(bool, rail);
        // The override holds for the whole process. The guard below takes it back even when a
        // failed check leaves the test early.
        design::Motion::setOverride(reduceMotion);
        const auto restore = qScopeGuard([] { design::Motion::setOverride(std::nullopt); });
        LibraryFixture fixture;
        MainWindow window(fixture.services());
        // 1000 is below the limit of 1160 and gives the rail, 1280 gives the full sidebar.
        window.resize(rail ? 1000 : 1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Sidebar *sidebar = window.sidebar();
        // Both places are read before the click, while the record row, where a new window starts,
        // is still selected.
        const QRectF record(sidebar->item(MainSection::record)->geometry());
        const QRectF history(sidebar->item(MainSection::history)->geometry());
        QCOMPARE(sidebar->highlightRect(), record);

        QTest::mouseClick(sidebar->item(MainSection::history), Qt::LeftButton);
        QCOMPARE(window.navigation().section(), MainSection::history);
        QCOMPARE(sidebar->isHighlightSliding(), !reduceMotion);
        // Directly after the click the section has changed but the fill still stands on the old
        // row, since the slide has only begun. Under reduced motion it is on the new row already.
        QCOMPARE(sidebar->highlightRect(), reduceMotion ? history : record);
        // The page shown before fades out above the new one.
        QCOMPARE(window.findChild<QWidget *>(u"fadingPage"_s) != nullptr, !reduceMotion);
        QVERIFY(qobject_cast<HistoryView *>(window.page()));
        QTRY_VERIFY(!sidebar->isHighlightSliding());
        QCOMPARE(sidebar->highlightRect(), history);
        QTRY_VERIFY(!window.findChild<QWidget *>(u"fadingPage"_s));

        // requestSection only leaves the wish, and the signal makes the open window take it. No
        // click is involved, so nothing may slide or fade, also in the rows where motion is on.
        requestSection(MainSection::files);
        emit app::AppNotifications::shared().showSection();
        QVERIFY(!sidebar->isHighlightSliding());
        QVERIFY(!window.findChild<QWidget *>(u"fadingPage"_s));
        QCOMPARE(sidebar->highlightRect(), QRectF(sidebar->item(MainSection::files)->geometry()));
    }

    void bannerTakesTheUserToTheModelsSettingsPage()
    {
        LibraryFixture fixture;
        fixture.speech->setState(speech::LoadState::unloaded());
        std::optional<SettingsSection> shownPage;
        LibraryServices services = fixture.services();
        // Records the settings section at the moment the page is built. The navigation must name
        // the models section before it asks for the page, or the page would open on another one.
        services.settingsPage = [&](MainNavigation &navigation) {
            shownPage = navigation.settingsSection();
            return new QWidget;
        };
        MainWindow window(services);
        // The button shows no text in this form, so its tool tip has to say what it does.
        window.resize(1000, 800); // the rail: an icon-only button
        window.show();
        QAbstractButton *download = window.sidebar()->downloadButton();
        QVERIFY(download);
        QCOMPARE(download->toolTip(), "下載語音模型");
        QVERIFY(download->text().isEmpty());
        QTest::mouseClick(download, Qt::LeftButton);
        QCOMPARE(window.navigation().section(), MainSection::settings);
        QCOMPARE(window.navigation().settingsSection(), SettingsSection::models);
        QCOMPARE(shownPage, SettingsSection::models);

        // The same window follows the speech state from here on, with no new page or click.
        fixture.speech->setState(speech::LoadState::loading(QStringLiteral("tiny")));
        QCOMPARE(window.sidebar()->banner(), ModelBanner::loading);
        fixture.speech->setState(speech::LoadState::ready(QStringLiteral("tiny")));
        QCOMPARE(window.sidebar()->banner(), ModelBanner::none);
        // Once a model is ready the button is gone altogether, and the getter gives null.
        QVERIFY(!window.sidebar()->downloadButton());
    }

    void appliesPendingNavigationWhenShownAndWhenAsked()
    {
        LibraryFixture fixture;
        // Made before any window exists. There is room for one pending section, so the second
        // request replaces the first.
        requestSection(MainSection::history);
        requestSection(MainSection::vocabulary); // the later request wins
        MainWindow window(fixture.services());
        // A window that was built but not yet shown stays on its starting section, and show
        // applies the request.
        QCOMPARE(window.navigation().section(), MainSection::record);
        window.show();
        QCOMPARE(window.navigation().section(), MainSection::vocabulary);
        QVERIFY(qobject_cast<VocabularyView *>(window.page()));

        requestSection(MainSection::files);
        emit app::AppNotifications::shared().showSection();
        QCOMPARE(window.navigation().section(), MainSection::files);
        QVERIFY(qobject_cast<FilesView *>(window.page()));
        QVERIFY(window.sidebar()->item(MainSection::files)->isSelected());
        // Using a request empties it. If it stayed, the next window shown in this process would
        // open on it.
        QVERIFY(!app::AppNotifications::shared().pendingMainSection);
    }

    void sidebarBadgesFollowTheQueueAndPermissions()
    {
        LibraryFixture fixture;
        MainWindow window(fixture.services());
        // With the permissions the fixture sets up, the settings row asks for attention from the
        // start.
        QCOMPARE(window.sidebar()->item(MainSection::settings)->badge(), SidebarBadge::attention());
        QCOMPARE(window.sidebar()->item(MainSection::files)->badge(), std::nullopt);
        FilesView files(fixture.services());
        // Neither file exists, and the badge counts them as soon as they are queued.
        files.addFiles({QUrl::fromLocalFile(fixture.path("a.wav")), QUrl::fromLocalFile(fixture.path("b.wav"))});
        QCOMPARE(window.sidebar()->item(MainSection::files)->badge(), SidebarBadge::jobs(2));
        // Jobs for plain files count on the Files row alone.
        QCOMPARE(window.sidebar()->item(MainSection::subtitles)->badge(), std::nullopt);
    }

    void dropsQueueTheLocalMediaFilesAndStartTheWorkerOnce()
    {
        LibraryFixture fixture;
        FilesView files(fixture.services());
        QSignalSpy worker(fixture.queue.get(), &jobs::TranscriptionQueue::workerRunningChanged);
        // An empty name gives the temporary folder itself. The folder made in it is real, so it
        // has to be turned away in the drop.
        QDir(fixture.path({})).mkpath(QStringLiteral("folder"));
        QMimeData data;
        // Three of the six remain: the subtitle file, the folder and the web address are left out,
        // and the others keep their order.
        data.setUrls({QUrl::fromLocalFile(fixture.path("talk.mp3")), QUrl::fromLocalFile(fixture.path("Clip.MP4")),
                      QUrl::fromLocalFile(fixture.path("talk.srt")), QUrl::fromLocalFile(fixture.path("folder")),
                      QUrl::fromLocalFile(fixture.path("memo.wav")), QUrl(QStringLiteral("https://example.org/a.mp3"))});
        // Ticked before the drop, because the jobs take their options when they are made.
        files.identifySpeakersBox()->setChecked(true);
        QVERIFY(files.handleDrop(data));

        const QList<jobs::TranscriptionJob> &queued = fixture.queue->jobs();
        QCOMPARE(queued.size(), 3);
        QCOMPARE(queued.at(0).name, "talk.mp3");
        QCOMPARE(queued.at(1).name, "Clip.MP4");
        QCOMPARE(queued.at(2).name, "memo.wav");
        for (const jobs::TranscriptionJob &job : queued) {
            QCOMPARE(job.kind, TranscriptKind::file);
            QVERIFY(job.identifySpeakers);
            QVERIFY(!job.translate);
            // A new file has no record yet, and with no language of its own the job leaves that
            // choice open.
            QVERIFY(!job.transcriptID);
            QVERIFY(!job.language);
        }
        // The first job starts the worker, and the two that follow find it running, so three jobs
        // give one signal.
        QCOMPARE(worker.size(), 1);
        QCOMPARE(worker.at(0).at(0).toBool(), true);

        QMimeData nothing;
        nothing.setUrls({QUrl::fromLocalFile(fixture.path("notes.txt"))});
        // A drop without any usable file is refused, and the queue stays as it was.
        QVERIFY(!files.handleDrop(nothing));
        QCOMPARE(fixture.queue->jobs().size(), 3);
    }

    void dropsStillQueueWhileNoModelIsReady()
    {
        LibraryFixture fixture;
        fixture.speech->setState(speech::LoadState::unloaded());
        FilesView files(fixture.services());
        // A disabled zone takes no clicks, but a drop handled by the page is still queued, to wait
        // for a model.
        QVERIFY(!files.dropZone()->isEnabled());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(fixture.path("talk.m4a"))});
        QVERIFY(files.handleDrop(data));
        QCOMPARE(fixture.queue->jobs().size(), 1);
        fixture.speech->setState(speech::LoadState::ready(QStringLiteral("tiny")));
        QVERIFY(files.dropZone()->isEnabled());
    }

    void theFileDialogAddsWhatWasChosen()
    {
        LibraryFixture fixture;
        FilesView files(fixture.services());
        fixture.chooser->answer = {QUrl::fromLocalFile(fixture.path("a.flac"))};
        // Clicks the middle of the zone, so the whole way from the mouse to the chooser and the
        // queue is covered.
        QTest::mouseClick(files.dropZone(), Qt::LeftButton, {}, files.dropZone()->rect().center());
        QCOMPARE(fixture.chooser->asked, 1);
        QCOMPARE(fixture.queue->jobs().size(), 1);
        fixture.chooser->answer = {};
        // A cancelled dialog gives an empty list, which adds no job and leaves the earlier one in
        // place.
        files.chooseFiles(); // cancelled
        QCOMPARE(fixture.queue->jobs().size(), 1);
    }

    // Searching a store file runs beside the window: the rows and the empty state shown stay until the result.
    void historyKeepsWhatItShowsUntilASearchEnds()
    {
        LibraryFixture fixture(true);
        fixture.addTranscript(TranscriptKind::dictation, {}, QStringLiteral("Ship the ABC release"), 30);
        fixture.addTranscript(TranscriptKind::memo, QStringLiteral("備忘"), QStringLiteral("記得買牛奶"), 10);
        QVERIFY(fixture.store->save());
        HistoryView history(fixture.services());
        TranscriptListModel *model = history.list()->listModel();
        QCOMPARE(model->rowCount(), 2);

        // The result is not in when this call returns, so the next two checks still see both old
        // rows and no empty state.
        history.searchField()->setText(QStringLiteral("nothing like this"));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(history.emptyState(), HistoryEmptyState::none);
        // Only after the wait may the rows go, and the empty state and the row count change
        // together.
        QTRY_COMPARE(history.emptyState(), HistoryEmptyState::noMatches);
        QCOMPARE(model->rowCount(), 0);

        history.searchField()->setText(QStringLiteral("abc"));
        // The other way round: the message of the last search stays until the new one has found
        // its row.
        QCOMPARE(history.emptyState(), HistoryEmptyState::noMatches);
        QTRY_COMPARE(history.emptyState(), HistoryEmptyState::none);
        // The text holds ABC in capitals, so case is ignored.
        QCOMPARE(model->rowCount(), 1);
    }

    void historySearchesAndSaysWhyItIsEmpty()
    {
        LibraryFixture fixture;
        // Built while the store is empty, and kept to see that it notices records added later.
        HistoryView empty(fixture.services());
        QCOMPARE(empty.emptyState(), HistoryEmptyState::noRecords);

        fixture.addTranscript(TranscriptKind::dictation, {}, QStringLiteral("Ship the ABC release"), 30);
        fixture.addTranscript(TranscriptKind::meeting, QStringLiteral("週會"), QStringLiteral("預算討論"), 20);
        store::Transcript *translated =
            fixture.addTranscript(TranscriptKind::memo, QStringLiteral("備忘"), QStringLiteral("記得買牛奶"), 10);
        // Set after addTranscript has saved, so it needs the save below before a search of the
        // store can find it.
        translated->setTranslatedText(QStringLiteral("Remember the milk"));
        (void)fixture.store->save();
        QTRY_COMPARE(empty.emptyState(), HistoryEmptyState::none);

        HistoryView history(fixture.services());
        TranscriptListModel *model = history.list()->listModel();
        QCOMPARE(model->rowCount(), 3);
        // The in-memory store answers within the call, so the rows are compared without waiting.
        history.searchField()->setText(QStringLiteral("abc"));
        QCOMPARE(model->rowCount(), 1);
        // The word is only in the memo's translation, so a hit shows that translations are
        // searched as well as the original text.
        history.searchField()->setText(QStringLiteral("milk"));
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->index(0).data(TranscriptListModel::DisplayTitleRole).toString(), "備忘");
        history.searchField()->setText(QStringLiteral("nothing like this"));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(history.emptyState(), HistoryEmptyState::noMatches);
        // Empties the search field too, so what the page shows and what it filters by stay the
        // same.
        history.clearFilters();
        QCOMPARE(history.searchField()->text(), QString());
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(history.emptyState(), HistoryEmptyState::none);

        history.kindSelect()->setSelection(QVariant(store::rawValue(TranscriptKind::meeting)));
        QCOMPARE(history.filter().kind, TranscriptKind::meeting);
        QCOMPARE(model->rowCount(), 1);
        // With one kind chosen the kind is the same on every row, and the meta line does not begin
        // with it.
        QVERIFY(!model->index(0).data(TranscriptListModel::MetaLineRole).toString().startsWith("會議"));
    }

    // What a search found is marked in the transcript shown, and follows the search while it changes.
    void historyMarksWhatASearchFound()
    {
        LibraryFixture fixture;
        store::Transcript *meeting = fixture.addTranscript(TranscriptKind::meeting, QStringLiteral("週會"),
                                                           QStringLiteral("Budget first, then the budget again."), 5);
        (void)fixture.store->save();
        LibraryServices services = fixture.services();
        // The page puts its marks on a text edit it finds inside the detail widget, so this one
        // has a real one with the transcript's text.
        services.detailView = [](store::Transcript &transcript) {
            auto *detail = new QWidget;
            new QTextEdit(transcript.text(), detail);
            return detail;
        };
        HistoryView history(services);
        history.searchField()->setText(QStringLiteral("budget"));
        history.list()->setSelection(meeting->persistentId());
        // Looks the text edit up anew at each call, since the page may have replaced its detail
        // widget. Without one the list is empty, so a waiting check can simply try again.
        const auto marks = [&history] {
            QTextEdit *shown = history.detailWidget() ? history.detailWidget()->findChild<QTextEdit *>() : nullptr;
            return shown ? shown->extraSelections() : QList<QTextEdit::ExtraSelection>();
        };
        // Case is ignored, so both Budget and budget are marked. The marked text keeps its own
        // capital.
        QCOMPARE(marks().size(), 2);
        QCOMPARE(marks().first().cursor.selectedText(), QStringLiteral("Budget"));
        history.searchField()->setText(QStringLiteral("then"));
        // The word occurs once. The marks change some time after the typing, while the same
        // transcript stays open.
        QTRY_COMPARE(marks().size(), 1);
    }

    void deletingAsksFirstAndClearsTheSelection()
    {
        LibraryFixture fixture;
        store::Transcript *kept = fixture.addTranscript(TranscriptKind::memo, QStringLiteral("留下"), QStringLiteral("a"), 5);
        store::Transcript *doomed =
            fixture.addTranscript(TranscriptKind::memo, QStringLiteral("刪掉"), QStringLiteral("b"), 1);
        // Kept apart from the record, whose pointer must not be used once it is deleted.
        const store::RecordId doomedId = doomed->persistentId();
        HistoryView history(fixture.services());
        TranscriptList *list = history.list();
        list->setSelection(doomedId);
        QCOMPARE(history.shownDetail(), doomedId);

        fixture.confirmAnswer = false;
        // A refusal gives false and leaves record and selection alone. The question is still
        // noted, with the title in it.
        QVERIFY(!list->deleteRow(list->listModel()->rowOf(doomedId)));
        QCOMPARE(fixture.confirmations, QStringList{"刪除「刪掉」？"});
        QVERIFY(fixture.store->transcript(doomedId));
        QCOMPARE(list->selection(), doomedId);

        fixture.confirmAnswer = true;
        // The row is looked up again, because deleteRow takes a position and the list could have
        // changed since.
        QVERIFY(list->deleteRow(list->listModel()->rowOf(doomedId)));
        QVERIFY(!fixture.store->transcript(doomedId));
        // Both the list's selection and the open detail must let go of the record, or the page
        // would show something that is no longer in the store.
        QCOMPARE(list->selection(), std::nullopt);
        QCOMPARE(history.shownDetail(), std::nullopt);
        QCOMPARE(list->listModel()->rowCount(), 1);
        QCOMPARE(list->listModel()->recordId(0), kept->persistentId());
    }

    void aFinishedFailedMemoJobShowsItsFailureOnItsPage()
    {
        LibraryFixture fixture;
        // Made before the job, so the page learns of the job and of its failure from the queue.
        RecordingsView memos(fixture.services(), TranscriptKind::memo);
        // A memo whose audio cannot be read fails in the queue.
        fixture.queue->enqueue(QUrl::fromLocalFile(fixture.path("missing.wav")), TranscriptKind::memo, std::nullopt,
                               false, false);
        // The queue finds out on its own turn that the audio cannot be read. The list is tested
        // first, because first() needs an entry.
        QTRY_VERIFY(!fixture.queue->jobs().isEmpty()
                    && fixture.queue->jobs().first().stage.kind == jobs::TranscriptionJob::Stage::Kind::failed);
        QCOMPARE(memos.shownJobs().size(), 1);
        QCOMPARE(memos.shownJobs().first().stage.kind, JobStage::Kind::failed);
    }

    // A recording is saved before its text comes: while its job runs, the recording is listed in its place with
    // the job's row above the list, and so is a memo being transcribed again; a failed job leaves it listed too.
    void aRecordingStaysListedWhileItsJobRunsOrFails_data()
    {
        // An empty text stands for a recording not transcribed yet, a filled one for a memo that
        // is being done again.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("audioReadable");
        QTest::newRow("a new recording") << QString() << true;
        QTest::newRow("a memo transcribed again") << QStringLiteral("舊的文字") << true;
        QTest::newRow("a recording whose job fails") << QString() << false;
    }
    void aRecordingStaysListedWhileItsJobRunsOrFails()
    {
        QFETCH(QString, text);
        QFETCH(bool, audioReadable);
        LibraryFixture fixture;
        // The three memos are 10, 1 and 20 minutes old and are added in that order, so row 0 for
        // the recording shows that the list goes by age and not by insertion.
        fixture.addTranscript(TranscriptKind::memo, QStringLiteral("較舊"), QStringLiteral("a"), 10);
        store::Transcript *recording = fixture.addTranscript(TranscriptKind::memo, QString(), text, 1);
        fixture.addTranscript(TranscriptKind::memo, QStringLiteral("最舊"), QStringLiteral("b"), 20);
        const store::RecordId id = recording->persistentId();
        RecordingsView memos(fixture.services(), TranscriptKind::memo);
        // Selected before the job starts, so the checks at the end show that the job disturbs
        // neither selection nor detail.
        memos.list()->setSelection(id);
        QCOMPARE(memos.list()->listModel()->rowOf(id), 0);

        const QString audio = audioReadable ? fixture.wav("memo.wav") : fixture.path("missing.wav");
        fixture.queue->enqueue(QUrl::fromLocalFile(audio), TranscriptKind::memo, id, false, false);
        // With readable audio the job stays in transcribing, as the fixture never delivers a
        // transcriber. Without it the job ends in failed.
        const auto expected = audioReadable ? JobStage::Kind::transcribing : JobStage::Kind::failed;
        QTRY_VERIFY(memos.shownJobs().size() == 1 && memos.shownJobs().first().stage.kind == expected);
        // Lets changes still waiting in the event loop reach the list, so that a row taken away
        // late would be noticed.
        QCoreApplication::processEvents();
        QCOMPARE(memos.list()->listModel()->rowCount(), 3);
        QCOMPARE(memos.list()->listModel()->rowOf(id), 0);
        QCOMPARE(memos.list()->selection(), id);
        QCOMPARE(memos.shownDetail(), id);
    }

    // A failed job keeps its row, with its message, when other jobs finish and the page clears them; the row's
    // button dismisses it.
    void aFailedJobStaysListedUntilDismissed()
    {
        LibraryFixture fixture;
        RecordingsView memos(fixture.services(), TranscriptKind::memo);
        fixture.queue->enqueue(QUrl::fromLocalFile(fixture.path("gone.wav")), TranscriptKind::memo, std::nullopt,
                               false, false);
        QTRY_VERIFY(memos.shownJobs().size() == 1 && memos.shownJobs().first().stage.kind == JobStage::Kind::failed);
        // Copied now, to be compared after the page has cleared the finished jobs.
        const QString message = memos.shownJobs().first().stage.message;
        QVERIFY(!message.isEmpty());

        // Another memo's job finishes: the page opens its transcript and clears the done jobs.
        store::Transcript *finished = fixture.addTranscript(TranscriptKind::memo, QStringLiteral("完成"), "x", 1);
        // Put into the queue already done, which gives the page a finished job without any
        // transcription.
        jobs::TranscriptionJob done;
        done.url = QUrl::fromLocalFile(fixture.path("done.wav"));
        done.kind = TranscriptKind::memo;
        // The stage carries the record's id, and this is how the page knows which transcript to
        // open.
        done.stage = jobs::TranscriptionJob::Stage::done(finished->persistentId());
        fixture.queue->append(done);
        QTRY_COMPARE(memos.shownDetail(), finished->persistentId());
        // The done job has been cleared and the failed one is left: two jobs become one.
        QCOMPARE(fixture.queue->jobs().size(), 1);
        QCOMPARE(memos.shownJobs().size(), 1);
        QCOMPARE(memos.shownJobs().first().stage.message, message);

        // The row widgets are made again after the jobs change, so their number is waited for.
        QTRY_COMPARE(memos.findChildren<JobRow *>().size(), 1);
        auto *dismiss = memos.findChildren<JobRow *>().first()->findChild<design::IconButton *>();
        QVERIFY(dismiss);
        QCOMPARE(dismiss->accessibleName(), QStringLiteral("移除"));
        dismiss->click();
        // The button takes the job out of the queue itself, not only off this page, so it does not
        // come back.
        QVERIFY(fixture.queue->jobs().isEmpty());
        QVERIFY(memos.shownJobs().isEmpty());
    }

    void recorderPanelFollowsReadinessAndOptions()
    {
        LibraryFixture fixture;
        RecordingsView meetings(fixture.services(), TranscriptKind::meeting);
        RecorderPanel *panel = meetings.panel();
        QVERIFY(panel);
        // A meeting can have a title and the computer's sound. The memo page at the end of this
        // test has neither.
        QVERIFY(panel->state().titleField);
        QVERIFY(panel->state().systemAudioOption);
        QVERIFY(panel->recordButton()->isEnabled());
        // Without a usable model recording is blocked, and the panel has to give the reason in a
        // hint.
        fixture.speech->setState(speech::LoadState::failed(QStringLiteral("broken")));
        QVERIFY(!panel->recordButton()->isEnabled());
        QVERIFY(panel->state().modelHint);
        QCOMPARE(panel->elapsed(), "0:00");

        // The first page has its answer from the sound server before the server loses its source.
        QThreadPool::globalInstance()->waitForDone();
        // The answer found on the pool's thread reaches the page through the event loop. It has to
        // arrive before the flag changes, or the first page could take the later value.
        QCoreApplication::processEvents();
        fixture.systemAudio = false;
        RecordingsView without(fixture.services(), TranscriptKind::meeting);
        // The second page asks in the background as well, so its hint is waited for.
        QTRY_VERIFY(without.panel()->state().systemAudioHint);
        QVERIFY(!without.panel()->state().systemAudioOptionEnabled);
        // The box shows unticked while nothing can be recorded, and the recorder keeps the choice for later.
        const auto systemBox = [](RecorderPanel *shown) {
            for (auto *box : shown->findChildren<design::QelCheckbox *>())
                if (box->text().startsWith(QStringLiteral("同時錄製電腦聲音")))
                    return box;
            return static_cast<design::QelCheckbox *>(nullptr);
        };
        QVERIFY(systemBox(without.panel()) && !systemBox(without.panel())->isChecked());
        // The unticked box only shows what is possible. The choice itself belongs to the recorder
        // that both pages share, so the first page's box is still ticked.
        QVERIFY(fixture.meeting->includeSystemAudio());
        QVERIFY(systemBox(panel)->isChecked());
        // When the source comes back the box takes the recorder's choice again, with no click.
        without.panel()->setSystemAudioAvailable(true);
        QVERIFY(systemBox(without.panel())->isChecked());

        RecordingsView memos(fixture.services(), TranscriptKind::memo);
        QVERIFY(!memos.panel()->state().titleField);
        QVERIFY(!memos.panel()->state().systemAudioOption);
    }

    void vocabularyAddsTermsOnceAndDeletesChips()
    {
        LibraryFixture fixture;
        VocabularyView view(fixture.store.get());
        view.termField()->lineEdit()->setFocus();
        // Chinese text arrives from the input method.
        QInputMethodEvent typed;
        // Three different separators cut this into four pieces. The spaces around them go, the one
        // inside MacBook Pro stays, and the second AI is dropped, which leaves three terms.
        typed.setCommitString(QStringLiteral("黃大仙、 MacBook Pro ,AI，AI"));
        QCoreApplication::sendEvent(view.termField()->lineEdit(), &typed);
        QVERIFY(view.addTermButton()->isEnabled());
        QTest::keyClick(view.termField()->lineEdit(), Qt::Key_Return);
        QStringList stored;
        for (store::VocabularyTerm *term : view.model()->terms())
            stored << term->term();
        // Sorted here, so the check does not depend on the order in which the model keeps its
        // terms.
        stored.sort();
        QCOMPARE(stored, (QStringList{"AI", "MacBook Pro", "黃大仙"}));
        QCOMPARE(view.termField()->text(), QString());

        // The chips are built after the terms are stored, so they are waited for here and again
        // after the deletion.
        QTRY_COMPARE(view.findChildren<TermChip *>().size(), 3);
        TermChip *chip = view.findChildren<TermChip *>().first();
        // The view itself is not shown in this test, so the chip is shown before it is clicked.
        chip->show();
        // Aims at the chip's close mark and not at its middle, since it is the mark that deletes
        // the term.
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->closeRect().center().toPoint());
        QCOMPARE(view.model()->terms().size(), 2);
        QTRY_COMPARE(view.findChildren<TermChip *>().size(), 2);
    }

    void ruleSwitchesAndCheckboxesAreSaved()
    {
        LibraryFixture fixture;
        auto *rule = new store::ReplacementRule(QStringLiteral("嗯"), {});
        fixture.store->insert(rule);
        // Saved first, so that the pending change seen further down can only come from the two
        // clicks.
        QVERIFY(fixture.store->save());
        VocabularyView view(fixture.store.get());
        view.resize(900, 700);
        view.show();
        auto *row = view.findChild<RuleRow *>();
        QVERIFY(row);
        auto *enabled = row->findChild<design::QelSwitch *>();
        auto *caseSensitive = row->findChild<design::QelCheckbox *>();
        QVERIFY(enabled && caseSensitive);
        // The rule starts enabled and not case-sensitive, so one click on each control turns both
        // values round.
        enabled->click();
        caseSensitive->click();
        // The row changes the very object the store holds, so the pointer from above shows the new
        // values before they are written.
        QVERIFY(!rule->enabled());
        QVERIFY(rule->caseSensitive());
        QVERIFY(fixture.store->hasChanges());
        // The store writes the change on its next turn, without a save of the page's own.
        QTRY_VERIFY(!fixture.store->hasChanges());
    }
};

QTEST_MAIN(tst_MainViews)
#include "tst_MainViews.moc"
