/*
 * Drives the subtitle editor's view over a faked player or media backend, by keys, clicks and
 * direct calls, and compares the cues, focus, saves and player calls that follow. Most tests build
 * a fixture with its project, settings and services, then a view over it; fields, bars and
 * timeline pass their edits through the view's state to the editor, whose cues the tests read
 * back. Imports, translations and waveform peaks finish later, so tests hold them with semaphores
 * or wait with retrying checks, which also lets them look at the moment in between. Checks without
 * a retry are about what must be true at once.
 */
#include "EditorFixture.h"
#include "../transcript/FakeMediaBackend.h"

#include "subtitles/SubtitleEditor.h"
#include "subtitles/TimelineModel.h"
#include "design/LayoutPieces.h"
#include "design/QelButton.h"
#include "design/Theme.h"
#include "ui/subtitles/CueListView.h"
#include "ui/subtitles/CueRowEditor.h"
#include "ui/subtitles/EditorBars.h"
#include "ui/subtitles/EditorFields.h"
#include "ui/subtitles/EditorToolbar.h"
#include "ui/subtitles/SubtitleTimeline.h"
#include "ui/transcript/PlayerBar.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace qelo::ui::subtitles;
using qelo::store::TranscriptSegment;
using namespace Qt::StringLiterals;

namespace {

// Returns the cues by value, so a list taken before an edit keeps the old ids, texts and times to
// compare with afterwards.
QList<TranscriptSegment> cuesOf(const SubtitleEditorView &view)
{
    return view.state().editor().cues().toList();
}

// Null when nothing has the focus or another kind of widget has it. The focus can follow a change
// of the state with a delay, so callers wait for a field before they use the pointer.
CueTextField *focusedCueField()
{
    return qobject_cast<CueTextField *>(QApplication::focusWidget());
}

// Scrolls the list to show the row of the cue at `index`.
void scrollTo(CueListView *list, qsizetype index)
{
    // The rows hold cue indexes in ascending order, and a find leaves some out, so this stops at
    // the first row whose cue is at or after `index`. With cues 0, 3, 6 and so on listed, 60 is
    // row 20, and 61 would give row 21, which is cue 63. Past the last listed cue nothing scrolls.
    for (qsizetype row = 0; row < list->rows().size(); ++row) {
        if (list->rows().at(row) >= index) {
            list->verticalScrollBar()->setValue(list->geometry().top(row));
            return;
        }
    }
}

// The list's rows, geometry and picture against those of a list laid out from scratch over the same cues.
void verifyLaidOutAsFromScratch(SubtitleEditorView &view)
{
    CueListView *list = view.cueList();
    // Laid out over the list, in the same window, so that it takes no keyboard focus.
    CueListView fresh(&view.state(), list->parentWidget());
    // The list has a geometry() of its own that gives the rows' tops and heights, so the widget's
    // rectangle needs the qualified call.
    fresh.setGeometry(list->QWidget::geometry());
    fresh.show();
    // Text wraps at the viewport's width, so the heights can be compared only once both viewports
    // are equally wide.
    QTRY_COMPARE(fresh.viewport()->width(), list->viewport()->width());
    QCOMPARE(list->rows(), fresh.rows());
    const CueRowGeometry &patched = list->geometry();
    QCOMPARE(patched.count(), fresh.geometry().count());
    // Each top has to be the sum of the heights above it: after rows of 40 and 60 the third starts
    // at 100. A patch that changed a height but did not move the rows below fails here.
    int top = 0;
    for (qsizetype row = 0; row < patched.count(); ++row) {
        QCOMPARE(patched.top(row), top);
        QCOMPARE(patched.height(row), fresh.geometry().height(row));
        top += patched.height(row);
    }
    QCOMPARE(patched.total(), top);
    // The list scrolls by what does not fit the viewport, and not at all when everything fits. A
    // maximum left from before the edit would differ.
    QCOMPARE(list->verticalScrollBar()->maximum(), std::max(0, top - list->viewport()->height()));

    // What the list shows (its rows drawn again from the pictures it kept) is what the fresh one paints.
    fresh.verticalScrollBar()->setValue(list->verticalScrollBar()->value());
    QCOMPARE(list->viewport()->grab().toImage(), fresh.viewport()->grab().toImage());
}

} // namespace

class SubtitleEditorViewTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both variables are set before the first view is built, so whatever reads them finds the
        // same values in all tests.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        qputenv("QELO_REDUCE_MOTION", "1");
        qelo::design::Theme::registerBundledFonts();
    }

    // A row painted and the same row focused wrap alike, at word boundaries, so its text does not jump when the
    // field takes the focus: the painted row's height is the focused field's.
    void paintedRowsWrapAsTheFieldDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("English words") << QStringLiteral("the quick brown fox jumps over the lazy dog again and again "
                                                         "while the reviewers watch closely");
        // The address gives over fifty characters without a space to wrap at.
        QTest::newRow("a long word") << QStringLiteral("see https://example.org/a/very/long/address/that/cannot/break here");
        QTest::newRow("Chinese and English") << QStringLiteral("今日我哋講下 release plan 同埋 marketing budget 嘅安排");
    }
    void paintedRowsWrapAsTheFieldDoes()
    {
        QFETCH(QString, text);
        CueTextField field(QString(), 14);
        field.setModelText(text);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Each width puts the line breaks elsewhere, so an agreement by chance at one width does
        // not pass.
        for (const int width : {180, 240, 320}) {
            field.resize(width, 200);
            QCoreApplication::processEvents();
            // cueFieldHeight works from font, text and width alone, while heightForText asks a
            // real field. The list uses painted rows and a focused field side by side, so a
            // difference of even one pixel would move the rows below.
            QCOMPARE(cueFieldHeight(field.font(), text, width), field.heightForText(width));
        }
    }

    // While a cue's text field is edited, Ctrl+Z undoes typing in the field, and Ctrl+K splits the cue at
    // the caret and carries the typing on in the second half.
    void undoGoesToTheFieldWhileSplitActsOnCues()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        auto view = fixture.shownView();
        QVERIFY(view);
        const QUuid first = cuesOf(*view).first().id;
        view->state().focusCueText(first);
        QTRY_VERIFY(focusedCueField());
        CueTextField *field = focusedCueField();
        QCOMPARE(field->toPlainText(), QStringLiteral("第 1 句字幕"));
        // The depth before typing. The field's own undo may leave the editor's steps alone or add
        // to them, but it must not use up the ones already there.
        const qsizetype depth = view->state().editor().undoDepth();

        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral("xy"));
        QCOMPARE(cuesOf(*view).first().text, QStringLiteral("第 1 句字幕xy"));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(!cuesOf(*view).first().text.endsWith(QStringLiteral("xy")));
        QCOMPARE(cuesOf(*view).size(), 3);
        QVERIFY(view->state().editor().undoDepth() >= depth);

        QTextCursor caret = field->textCursor();
        // Position 3 is right behind the "1" of "第 1 句字幕", so the first half is "第 1" and the
        // space goes with the rest. The check below trims, as a half is stored without spaces at
        // its ends.
        caret.setPosition(3);
        field->setTextCursor(caret);
        // Read after the undo, not before, since the text the split works on is what the undo
        // left.
        const QString before = cuesOf(*view).first().text;
        QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(cuesOf(*view).size(), 4);
        QCOMPARE(cuesOf(*view).at(0).text, before.left(3).trimmed());
        const QUuid second = cuesOf(*view).at(1).id;
        QCOMPARE(view->state().editor().selection(), std::optional(second));
        QTRY_COMPARE(view->state().focus(), std::optional(EditorFocus::text(second)));
        // The field is looked up again instead of using `field`, because the split moves the focus
        // to the second cue and the widget that shows it need not be the same one.
        QTRY_VERIFY(focusedCueField() && focusedCueField()->toPlainText() == cuesOf(*view).at(1).text);
    }

    void addFromTheEmptyStateFocusesTheNewCue()
    {
        EditorFixture fixture;
        fixture.setCues({}, 30);
        auto view = fixture.shownView();
        QVERIFY(view);
        QVERIFY(view->emptyState()->isVisible());
        fixture.player->setTime(4);
        qelo::design::QelButton *add = nullptr;
        // The button is found by its label. If none has it, `add` stays null and the check after
        // the loop ends the test before the click.
        for (auto *button : view->emptyState()->findChildren<qelo::design::QelButton *>()) {
            if (button->text() == QStringLiteral("加入字幕"))
                add = button;
        }
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(cuesOf(*view).size(), 1);
        QVERIFY(view->cueList()->isVisible());
        // The id can be read only now, as the cue was made by the click. Its text starts out
        // empty: after typing, it is exactly "hello".
        const QUuid id = cuesOf(*view).first().id;
        QTRY_COMPARE(view->state().focus(), std::optional(EditorFocus::text(id)));
        QTRY_VERIFY(focusedCueField());
        QTest::keyClicks(focusedCueField(), QStringLiteral("hello"));
        QCOMPARE(cuesOf(*view).first().text, QStringLiteral("hello"));
    }

    void spaceAndArrowsTypeIntoAFocusedField()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        auto view = fixture.shownView();
        QVERIFY(view);
        const QUuid first = cuesOf(*view).first().id;
        view->state().focusCueText(first);
        QTRY_VERIFY(focusedCueField());
        CueTextField *field = focusedCueField();
        field->moveCursor(QTextCursor::End);
        // Taken before the keys, so that a key reaching the player would show as a toggle or a
        // changed time.
        const int toggles = fixture.player->toggles;
        const double time = fixture.player->currentTime();
        QTest::keyClick(field, Qt::Key_Space);
        // Left steps back over the space just typed. Down stays within the one line of text, and
        // Right brings the caret to the end again, so the "a" lands behind the space.
        QTest::keyClick(field, Qt::Key_Left);
        QTest::keyClick(field, Qt::Key_Down);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClicks(field, QStringLiteral("a"));
        QCOMPARE(cuesOf(*view).first().text, QStringLiteral("第 1 句字幕 a"));
        QCOMPARE(fixture.player->toggles, toggles);
        QCOMPARE(fixture.player->currentTime(), time);
        QCOMPARE(view->state().editor().selection(), std::optional(first));

        // Without a field, the same keys play and move through the cues.
        view->state().clearFocus();
        QTRY_VERIFY(!focusedCueField());
        // The first cue is still selected, so one Down has to arrive at the second. The key goes
        // to the view itself, as no field is there to take it.
        QTest::keyClick(view.get(), Qt::Key_Down);
        QCOMPARE(view->state().editor().selection(), std::optional(cuesOf(*view).at(1).id));
        QCOMPARE(fixture.player->currentTime(), cuesOf(*view).at(1).start);
        QTest::keyClick(view.get(), Qt::Key_Space);
        QCOMPARE(fixture.player->toggles, toggles + 1);
    }

    void importThroughTheDialogThenUndo()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        // The open dialog starts in the folder of the source file, so the path points into the
        // fixture's folder; `openedIn` is compared with that below.
        fixture.project.setSourcePath(fixture.dir.filePath(QStringLiteral("Trip to Kyoto.mov")));
        auto view = fixture.shownView();
        QVERIFY(view);
        FakeDialogs dialogs;
        view->setDialogs(&dialogs);
        const QList<TranscriptSegment> before = cuesOf(*view);

        QFile srt(fixture.dir.filePath(QStringLiteral("in.srt")));
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,500\nWorld\n\n"
                  "3\n00:00:05,000 --> 00:00:06,000\nAgain\n");
        srt.close();
        dialogs.openAnswer = srt.fileName();
        view->toolbar()->importSubtitleFile();
        QCOMPARE(dialogs.openedIn, std::optional(fixture.dir.path()));
        // The file is read on a worker while the header shows it.
        QVERIFY(view->state().importRunning());
        QVERIFY(view->state().busy().value_or(QString()).startsWith(u"讀取字幕檔"_s));
        QTRY_COMPARE(cuesOf(*view).size(), 3);
        QCOMPARE(view->state().busy(), std::nullopt);
        QCOMPARE(cuesOf(*view).first().text, QStringLiteral("Hello"));
        QCOMPARE(view->state().editor().selection(), std::optional(cuesOf(*view).first().id));

        // The focus is put on the view so that Ctrl+Z reaches the editor's undo and not a field's.
        // One press has to bring back the old cues whole, ids included, as an import is a single
        // step.
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cuesOf(*view), before);

        // A file without cues reports it and changes nothing; so does a file that is not UTF-8 text.
        QFile empty(fixture.dir.filePath(QStringLiteral("empty.srt")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.write("nothing here\n");
        empty.close();
        dialogs.openAnswer = empty.fileName();
        view->toolbar()->importSubtitleFile();
        QTRY_COMPARE(dialogs.errors, QStringList{QStringLiteral("這個檔案沒有可讀取的字幕。")});
        // The message has been handed to the dialogs, so the state no longer holds it and it is
        // not shown a second time.
        QCOMPARE(view->state().errorMessage(), std::nullopt);
        QFile latin(fixture.dir.filePath(QStringLiteral("latin.srt")));
        QVERIFY(latin.open(QIODevice::WriteOnly));
        // \xe9 is "é" in Latin-1. In UTF-8 it opens a sequence of three bytes, and the "t" behind
        // it cannot continue one, so the file as a whole fails to decode although its times are
        // well formed.
        latin.write("1\n00:00:01,000 --> 00:00:02,000\n\xe9t\xe9\n");
        latin.close();
        dialogs.openAnswer = latin.fileName();
        view->toolbar()->importSubtitleFile();
        QTRY_COMPARE(dialogs.errors.size(), 2);
        QCOMPARE(dialogs.errors.last(), notUtf8Message(u"latin.srt"_s));
        QCOMPARE(cuesOf(*view), before);

        // Closing the screen while a file is read drops the reading.
        dialogs.openAnswer = srt.fileName();
        view->toolbar()->importSubtitleFile();
        QVERIFY(view->state().importRunning());
        view->state().disappear();
        QVERIFY(!view->state().importRunning());
        // Gives a result that was not dropped 50 ms to arrive, so that the comparison after it
        // would notice.
        QTest::qWait(50);
        QCOMPARE(cuesOf(*view), before);
    }

    void exportWritesTheEffectiveTrack()
    {
        EditorFixture fixture;
        QList<TranscriptSegment> list = EditorFixture::cues(2);
        // None of these cues has a translation, which makes the style set next ask for a track
        // that does not exist.
        fixture.setCues(list);
        // The style still says translation, but no translation is left: the original is written.
        fixture.project.setSubtitleStyleData(qelo::subtitles::encodeSubtitleStyle({SubtitleTrack::translation}));
        auto view = fixture.makeView();
        FakeDialogs dialogs;
        view->setDialogs(&dialogs);
        dialogs.saveAnswer = fixture.dir.filePath(QStringLiteral("out.srt"));
        view->toolbar()->exportSubtitles(int(qelo::subtitles::SubtitleFormat::srt));
        QCOMPARE(dialogs.proposed, QStringLiteral("Trip to Kyoto.srt"));
        QFile written(*dialogs.saveAnswer);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().contains("第 1 句字幕"));

        // The folders in this path are never made, so the file cannot be opened for writing. The
        // failure has to come out as one error through the dialogs.
        dialogs.saveAnswer = fixture.dir.filePath(QStringLiteral("missing/folder/out.srt"));
        view->toolbar()->exportSubtitles(int(qelo::subtitles::SubtitleFormat::srt));
        QTRY_COMPARE(dialogs.errors.size(), 1);
    }

    void timeFieldCommitsOncePerReturn()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        auto view = fixture.shownView();
        QVERIFY(view);
        const QUuid first = cuesOf(*view).first().id;
        view->state().setFocus(EditorFocus::start(first));
        TimeField *start = view->cueList()->rowEditor()->startField();
        QTRY_VERIFY(start->hasFocus());
        // Compared after the commit and again after the focus has left: one Return is worth
        // exactly one undo step.
        const qsizetype depth = view->state().editor().undoDepth();
        start->selectAll();
        QTest::keyClicks(start, QStringLiteral("0:01.5"));
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(cuesOf(*view).first().start, 1.5);
        QCOMPARE(view->state().editor().undoDepth(), depth + 1);
        QCOMPARE(view->state().focus(), std::nullopt);
        QTRY_VERIFY(!start->hasFocus());
        // The cue keeps 1.5, and the field writes it anew with two decimals, so "0:01.5" becomes
        // "0:01.50".
        QCOMPARE(start->text(), QStringLiteral("0:01.50"));
        // A line edit can report the end of editing on Return and once more when it loses the
        // focus. The depth is checked again after the focus has gone, to see that the second
        // report committed nothing.
        QCOMPARE(view->state().editor().undoDepth(), depth + 1);

        view->state().setFocus(EditorFocus::start(first));
        QTRY_VERIFY(start->hasFocus());
        start->selectAll();
        QTest::keyClicks(start, QStringLiteral("inf"));
        QTest::keyClick(start, Qt::Key_Return);
        QCOMPARE(cuesOf(*view).first().start, 1.5);
        QCOMPARE(start->text(), QStringLiteral("0:01.50"));
    }

    void findBarOpensWhileTypingAndNarrowsTheList()
    {
        EditorFixture fixture;
        QList<TranscriptSegment> list = EditorFixture::cues(50);
        // The two matches differ in case from each other and from the typed "kyoto", so the search
        // has to ignore case to count both.
        list[16].text = QStringLiteral("Kyoto station");
        list[41].text = QStringLiteral("back to KYOTO");
        fixture.setCues(list);
        auto view = fixture.shownView();
        QVERIFY(view);
        view->state().focusCueText(cuesOf(*view).first().id);
        QTRY_VERIFY(focusedCueField());
        // The key is sent to the cue's field on purpose: the shortcut has to work while a text is
        // being edited.
        QTest::keyClick(focusedCueField(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(view->findBar()->isVisible());
        QTRY_VERIFY(view->findBar()->findField()->hasFocus());
        QTest::keyClicks(view->findBar()->findField(), QStringLiteral("kyoto"));
        QCOMPARE(view->findBar()->countText(), QStringLiteral("2 句"));
        // The rows are indexes into all cues, not positions in the filtered list, so they read 16
        // and 41 and not 0 and 1.
        QTRY_COMPARE(view->cueList()->rows(), (QList<qsizetype>{16, 41}));
        QVERIFY(view->findBar()->replaceAllButton()->isEnabled());
        view->findBar()->replaceField()->setText(QStringLiteral("Osaka"));
        view->findBar()->replaceAllButton()->click();
        QCOMPARE(cuesOf(*view).at(16).text, QStringLiteral("Osaka station"));
        QCOMPARE(cuesOf(*view).at(41).text, QStringLiteral("back to Osaka"));
        // The replaced texts no longer contain "kyoto", so the count falls to zero and the list,
        // still filtered, runs empty.
        QCOMPARE(view->findBar()->countText(), QStringLiteral("0 句"));
        QTRY_VERIFY(view->cueList()->rows().isEmpty());

        QTest::keyClick(view->findBar()->findField(), Qt::Key_Escape);
        QVERIFY(!view->findBar()->isVisible());
        QCOMPARE(view->state().focus(), std::nullopt);
        QTRY_COMPARE(view->cueList()->rows().size(), 50);
        // One undo brings both texts back, in their own capitals, so replacing all is a single
        // step however many cues it changes.
        QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(cuesOf(*view).at(16).text, QStringLiteral("Kyoto station"));
        QCOMPARE(cuesOf(*view).at(41).text, QStringLiteral("back to KYOTO"));
    }

    // An edit measures its own row again and the rows below move with it; the find count and the filtered
    // list follow the edited cues.
    void anEditedRowGrowsAndTheFindFollows()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(30));
        auto view = fixture.shownView();
        QVERIFY(view);
        CueListView *list = view->cueList();
        const auto cues = cuesOf(*view);
        // Row 5 is the one edited and row 6 the first below it. If row 5 grows from 40 to 100, row
        // 6 has to start 60 lower.
        const int height = list->geometry().height(5);
        const int nextTop = list->geometry().top(6);
        view->state().editor().setText(cues.at(5).id, QString(200, u'長'));
        // Checked straight after the edit without processing events: the geometry has to be right
        // as soon as setText returns, not at a later layout.
        QVERIFY(list->geometry().height(5) > height);
        QCOMPARE(list->geometry().top(6), nextTop + list->geometry().height(5) - height);
        QCOMPARE(list->geometry().total(), list->geometry().top(29) + list->geometry().height(29));
        QCOMPARE(list->rows().size(), 30);

        view->state().toggleFind();
        view->state().setFindText(u"長"_s);
        QCOMPARE(view->state().matches(), QSet<QUuid>{cues.at(5).id});
        QTRY_COMPARE(list->rows(), QList<qsizetype>{5});
        // Cue 7 matches only through this edit. The count and rows have to follow at once, while a
        // change of the find text itself is waited for above.
        view->state().editor().setText(cues.at(7).id, u"很長"_s);
        QCOMPARE(view->findBar()->countText(), u"2 句"_s);
        QCOMPARE(list->rows(), (QList<qsizetype>{5, 7}));
        view->state().editor().undo();
        QCOMPARE(view->state().matches(), QSet<QUuid>{cues.at(5).id});
        QCOMPARE(view->findBar()->countText(), u"1 句"_s);
        QCOMPARE(list->rows(), QList<qsizetype>{5});
    }

    // Fifteen edits, each with and without the find, make thirty runs. The names pick the branch
    // in the test below, so a new name needs a branch there; without one the run would compare a
    // list that was not edited.
    void editsPatchTheListAsALayoutFromScratchWould_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("find");
        const QStringList edits{"taller text", "text into the find", "text out of the find", "split", "merge",
                                "insert", "delete", "delete the last", "move", "undo a split", "redo a split",
                                "undo a merge", "split far away", "shift all", "replace all"};
        for (const QString &edit : edits) {
            QTest::addRow("%s", qPrintable(edit)) << edit << false;
            QTest::addRow("%s, find open", qPrintable(edit)) << edit << true;
        }
    }

    // After each kind of edit (with the find narrowing the list or not), the rows, heights and tops the list
    // patched are those a list laid out from scratch over the same cues has.
    void editsPatchTheListAsALayoutFromScratchWould()
    {
        QFETCH(QString, edit);
        QFETCH(bool, find);
        QList<TranscriptSegment> start;
        // Every third cue is found; every other row is taller, as its text takes four lines.
        for (int i = 0; i < 120; ++i) {
            // Cue 60 is a short "kyoto" cue, 61 a long "line" cue and 63 both long and found, so
            // tall and short rows occur with the find and without it. Cues last 2 s and start
            // every 3 s: cue 60 runs from 180 to 182.
            const QString text = (i % 3 ? u"line %1 "_s : u"kyoto %1 "_s).arg(i) + QString((i % 2) * 100, u'長');
            start.append(TranscriptSegment::make(i * 3.0, i * 3.0 + 2, text));
        }
        EditorFixture fixture;
        fixture.setCues(start);
        auto view = fixture.shownView();
        QVERIFY(view);
        SubtitleEditorState &state = view->state();
        qelo::subtitles::SubtitleEditor &editor = state.editor();
        CueListView *list = view->cueList();
        if (find) {
            state.toggleFind();
            state.setFindText(u"kyoto"_s);
            // 120 cues, every third found, leave 40.
            QTRY_COMPARE(list->rows().size(), 40);
        }
        // Looks the index up at the moment of the call, so after a split or a delete the same
        // index can give another cue.
        const auto idAt = [&editor](qsizetype index) { return editor.cues().at(index).id; };
        // The edits happen mostly around this cue, and scrolling to it puts changed rows into the
        // pictures compared later. With the find open it is row 20.
        editor.setSelection(idAt(60));
        scrollTo(list, 60);

        if (edit == "taller text") {
            editor.setText(idAt(60), u"kyoto "_s + QString(200, u'長'));
        } else if (edit == "text into the find") {
            // 61 is not divisible by 3, so the cue was not in the filtered list and has to be put
            // in between 60 and 63. The next branch takes cue 60 out instead.
            editor.setText(idAt(61), u"kyoto too"_s);
        } else if (edit == "text out of the find") {
            editor.setText(idAt(60), u"plain"_s);
        } else if (edit == "split") {
            // 181 is the middle of cue 60, so both halves last a second.
            editor.splitCue(idAt(60), 181);
        } else if (edit == "merge") {
            editor.mergeWithNext(idAt(60));
        } else if (edit == "insert") {
            // 182.5 lies in the gap between cue 60, which ends at 182, and cue 61, which starts at
            // 183.
            editor.insertCue(182.5);
        } else if (edit == "delete") {
            editor.deleteCue(idAt(60));
        } else if (edit == "delete the last") {
            editor.deleteCue(idAt(119));
        } else if (edit == "move") {
            // Cue 62 starts at 186 s. With a start of 175.5 it belongs behind cue 58 (174) and
            // before cue 59 (177), three places further up, so rows change places although their
            // number stays the same.
            QList<TranscriptSegment> moved = editor.cues().toList();
            moved[62].start = 175.5;
            moved[62].end = 176;
            editor.replaceCues(moved);
        } else if (edit == "undo a split" || edit == "redo a split") {
            editor.splitCue(idAt(60), 181);
            editor.undo();
            if (edit == "redo a split")
                editor.redo();
        } else if (edit == "undo a merge") {
            editor.mergeWithNext(idAt(60));
            editor.undo();
        } else if (edit == "split far away") {
            // Cue 3 runs from 9 to 11 s and is far above the rows scrolled to, so every row from
            // there on moves down by one.
            editor.setSelection(idAt(3));
            editor.splitCue(idAt(3), 10);
        } else if (edit == "shift all") {
            editor.shiftAll(0.5);
        } else if (edit == "replace all") {
            // 90 cues in place of 120: the list has to shrink and drop what it kept for the old
            // ones.
            editor.replaceCues(EditorFixture::cues(90));
        }
        QCoreApplication::processEvents();
        verifyLaidOutAsFromScratch(*view);
        // A failed comparison returns only from the helper it stands in, so the test has to ask
        // for the failure itself before it goes on.
        if (QTest::currentTestFailed())
            return;
        // Laid out again whole, the list takes the heights it kept for the cues: they stayed with their cues.
        state.toggleFind();
        // Two toggles leave the find open or closed as it was. When open, it gets its text again,
        // so the second comparison runs over the same cues as the first.
        state.toggleFind();
        if (find)
            state.setFindText(u"kyoto"_s);
        QCoreApplication::processEvents();
        verifyLaidOutAsFromScratch(*view);
    }

    void translationAppliesCancelsAndIsDroppedWhenTheScreenCloses()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        QSemaphore started;
        QSemaphore release;
        auto services = fixture.services();
        // Stands in for the translator. `started` tells the test that a run is inside, and
        // `release` holds it there until the test has looked at the busy state. Both semaphores
        // are captured by reference, so they are declared outside the block that ends the view.
        services.translateLines = [&](const QStringList &lines, const std::optional<QString> &,
                                      qelo::app::TranslationTarget, const std::function<void(double)> &progress,
                                      std::stop_token) {
            started.release();
            release.acquire();
            // A progress that is not a number must not upset the run; the ordinary 0.5 follows it.
            progress(std::numeric_limits<double>::quiet_NaN());
            progress(0.5);
            QList<std::optional<QString>> out;
            // The second line comes back without a translation. That cue stays untranslated while
            // the others take theirs, so a gap in the answer does not discard the whole run.
            for (const QString &line : lines)
                out.append(line == QStringLiteral("第 2 句字幕") ? std::nullopt : std::optional(line + u'!'));
            return out;
        };
        {
            auto view = fixture.makeView(services);
            view->state().startTranslation();
            QCOMPARE(view->state().busy(), std::optional(QStringLiteral("翻譯中")));
            QVERIFY(!view->toolbar()->translateButton()->isEnabled());
            // The button and the busy text were checked while the run could not end. Now that it
            // is known to be inside, one permit lets it finish.
            started.acquire();
            release.release();
            QTRY_VERIFY(!view->state().busy());
            QCOMPARE(cuesOf(*view).at(0).translation, std::optional(QStringLiteral("第 1 句字幕!")));
            QCOMPARE(cuesOf(*view).at(1).translation, std::nullopt);
            QCOMPARE(fixture.project.translationLanguage(), std::optional(QStringLiteral("en")));
            QCOMPARE(view->state().editor().style().track, SubtitleTrack::bilingual);

            // A cancelled run changes nothing and says nothing.
            view->state().startTranslation();
            started.acquire();
            // The run is still held at this point, so the busy state ends through the cancel alone
            // and not because the work is done.
            view->state().cancelTranslation();
            QVERIFY(!view->state().busy());
            const QList<TranscriptSegment> before = cuesOf(*view);
            release.release();
            // Three runs need three permits and two have been given by now, so one run is still
            // held when the view goes at the end of this block.
            view->state().startTranslation();
            started.acquire();
        }
        // The screen is gone; the run finishes into nothing.
        const QByteArray stored = fixture.project.segmentsData().value_or(QByteArray());
        release.release();
        // First the pool's threads end, then the events they may have queued for this thread are
        // delivered. Comparing earlier could miss a late write.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(fixture.project.segmentsData().value_or(QByteArray()), stored);
    }

    // Closing the main window only hides it: the editor inside stops playing, cancels its translation and
    // saves; shown again it loads its media anew.
    void aHiddenWindowTakesTheEditorOffScreen()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        QSemaphore started;
        QSemaphore release;
        auto services = fixture.services();
        services.translateLines = [&](const QStringList &lines, const std::optional<QString> &,
                                      qelo::app::TranslationTarget, const std::function<void(double)> &,
                                      std::stop_token) {
            started.release();
            release.acquire();
            return QList<std::optional<QString>>(lines.size(), std::nullopt);
        };
        QWidget window;
        auto view = fixture.makeView(services);
        // The view becomes a child of the window before anything is shown, so it hears of being
        // hidden only through its parent, as in the real main window.
        view->setParent(&window);
        // Set before the window is shown, since showing it is what loads the media and the first
        // load is counted below.
        fixture.player->pretendMedia = true;
        window.resize(1200, 800);
        view->resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(fixture.player->loads, 1);
        view->state().player().togglePlayback();
        QVERIFY(fixture.player->isPlaying());
        view->state().startTranslation();
        started.acquire();
        QVERIFY(view->state().busy());

        window.hide();
        QVERIFY(!fixture.player->isPlaying());
        QVERIFY(!fixture.player->hasMedia());
        QVERIFY(!view->state().busy());
        // The run is let go only after the checks, so that the busy state seen to end was ended by
        // hiding the window.
        release.release();

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(fixture.player->loads, 2);
        QVERIFY(fixture.player->hasMedia());
        // The translating function uses the semaphores in this test's frame, so its thread has to
        // be done before they go.
        QThreadPool::globalInstance()->waitForDone();
        // The window is the view's parent, but the pointer owns it. Deleted here, the view leaves
        // the window's children, and the window does not delete it again.
        view.reset();
    }

    void nothingTranslatedIsAnError()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        auto services = fixture.services();
        services.translateLines = [](const QStringList &lines, const std::optional<QString> &,
                                     qelo::app::TranslationTarget, const std::function<void(double)> &, std::stop_token) {
            // Each line gets an empty string, which is a value and not the missing one used above.
            // Empty texts have to count as no translation too, so the run ends in an error.
            return QList<std::optional<QString>>(lines.size(), QString());
        };
        auto view = fixture.makeView(services);
        FakeDialogs dialogs;
        view->setDialogs(&dialogs);
        view->state().startTranslation();
        QTRY_COMPARE(dialogs.errors.size(), 1);
        QVERIFY(!view->state().editor().hasTranslation());
        QVERIFY(!view->state().busy());
    }

    void peaksArriveAndAreDroppedAfterClosing()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        {
            auto view = fixture.makeView();
            view->show();
            QVERIFY(view->state().peaksLoading());
            // The fixture holds the promise, so the loading state lasts until the test answers.
            // The 100 bytes arrive in the timeline as 100 peaks.
            fixture.peaks.addResult(QByteArray(100, char(200)));
            fixture.peaks.finish();
            QTRY_COMPARE(view->timelineView()->peaks().size(), 100);
        }
        // Needs a fixture of its own, since the promise of the first is finished and this one has
        // to be still open when its view goes.
        EditorFixture second;
        second.setCues(EditorFixture::cues(2));
        {
            auto view = second.makeView();
            view->show();
            QVERIFY(view->state().peaksLoading());
        }
        QVERIFY(second.peaks.future().isCanceled());
    }

    // A decode that only a stop ends: closing the screen must stop the work itself, not just drop its result.
    void closingStopsThePeaksDecode()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        QSemaphore started;
        std::atomic<bool> sawStop = false;
        QFuture<QByteArray> decode;
        EditorServices services = fixture.services();
        services.loadPeaks = [&](const QString &, std::stop_token stop) {
            // A QPromise can be moved but not copied, while the pool takes a function that may be
            // copied, so the two share it through a pointer.
            auto promise = std::make_shared<QPromise<QByteArray>>();
            decode = promise->future();
            promise->start();
            QThreadPool::globalInstance()->start([promise, stop, &started, &sawStop] {
                started.release();
                // Gives up after a minute, so that a missing stop fails the test instead of hanging it.
                QDeadlineTimer giveUp(60000);
                while (!stop.stop_requested() && !giveUp.hasExpired())
                    QThread::msleep(2);
                // Stored before the promise is finished, so that the test, which waits for the
                // finish, reads the final value. It is false if the loop ended by its own time
                // limit.
                sawStop = stop.stop_requested();
                promise->finish();
            });
            return decode;
        };
        QFutureWatcher<QByteArray> watcher;
        // The spy is connected before the watcher gets the future, so the finish cannot slip by
        // unseen.
        QSignalSpy ended(&watcher, &QFutureWatcher<QByteArray>::finished);
        {
            auto view = fixture.makeView(std::move(services));
            view->show();
            QVERIFY(view->state().peaksLoading());
            watcher.setFuture(decode);
            // Waits until the decode is really running. A view closed before that would not show
            // that a stop reaches work already under way.
            QVERIFY(started.tryAcquire(1, 60000));
        }
        // The work refers to `started` and `sawStop` in this frame, so its end is awaited before
        // the test returns.
        QVERIFY(ended.wait(60000));
        QVERIFY(sawStop);
    }

    // The editor plays through the transcript window's player: its transport bar (speed included) and the
    // editor's own keys and seeks drive one player, and its reports move the editor.
    void transportIsTheTranscriptPlayersBar()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3));
        const QString media = *fixture.project.audioURL();
        QVERIFY(QDir().mkpath(QFileInfo(media).path()));
        {
            // An empty file at the project's audio path is enough, as the length and picture size
            // are answered by the fake further down.
            QFile file(media);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto backend = std::make_unique<FakeMediaBackend>();
        // The plain pointer is taken before the backend moves into the player, since the test has
        // to read its calls and send reports afterwards.
        FakeMediaBackend *fake = backend.get();
        SubtitleEditorView view(fixture.project, fixture.settings, std::make_unique<MediaEditorPlayer>(std::move(backend)),
                                fixture.services());
        view.resize(1200, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EditorPlayer &player = view.state().player();
        qelo::ui::PlayerBar *bar = view.playerBar();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(player.hasMedia());
        // Compares the whole list of calls: showing the view loads the media once and neither
        // plays nor seeks.
        QCOMPARE(fake->calls, QStringList{u"load "_s + media});

        // The picture's size and the real length come from the probe.
        fake->answerProbe(media, {12.0, QSizeF(640, 360)});
        QTRY_COMPARE(player.videoSize(), std::optional(QSizeF(640, 360)));
        QCOMPARE(player.duration(), 12.0);
        QCOMPARE(bar->lengthText(), u"0:12"_s);

        QAction *faster = nullptr;
        for (QAction *action : bar->speedMenu()->actions()) {
            // Comparing with == works here because 1.5 is exact in a float; a speed such as 1.1
            // would need the same rounding on both sides.
            if (action->data().toFloat() == 1.5f)
                faster = action;
        }
        QVERIFY(faster);
        faster->trigger();
        QCOMPARE(player.rate(), 1.5);
        bar->playButton()->click();
        QVERIFY(player.isPlaying());
        // The speed was chosen while paused, so it has to be kept and go along with the play call.
        QCOMPARE(fake->calls.last(), u"play 1.5"_s);

        const auto cues = cuesOf(view);
        // The report comes from the backend, as in real playback, and has to reach both the
        // editor, where 2.6 s is in the second cue, and the bar, which drops the fraction and
        // shows 0:02, not 0:03.
        fake->report(2.6);
        QCOMPARE(player.currentTime(), 2.6);
        QCOMPARE(view.state().playingID(), std::optional(cues.at(1).id));
        QCOMPARE(bar->positionText(), u"0:02"_s);

        QTest::keyClick(&view, Qt::Key_Space);
        QVERIFY(!player.isPlaying());
        QCOMPARE(fake->calls.last(), u"pause"_s);
        view.state().activateCue(cues.at(2).id);
        // The third cue starts at 5 s. Activating it goes through the same player, so the bar's
        // scrubber follows without being told separately.
        QCOMPARE(fake->calls.last(), u"seek 5"_s);
        QCOMPARE(bar->scrubber()->value(), 5.0);

        // Leaving the screen stops the observing and pauses.
        view.state().disappear();
        QVERIFY(!fake->observing);
    }

    void editsAreSavedSoonAfterwards()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        auto view = fixture.makeView();
        // Connected before the edit. The save comes from a timer after the quiet time, so the test
        // waits in real time, with 5 s as the limit.
        QSignalSpy saved(&view->state(), &SubtitleEditorState::saved);
        view->state().editor().setText(cuesOf(*view).first().id, QStringLiteral("改過"));
        QVERIFY(saved.wait(5000));
        QCOMPARE(fixture.saves, 1);
        QVERIFY(fixture.project.text().contains(QStringLiteral("改過")));
    }

    // Steady typing is saved too: whatever the rhythm, an edit reaches the store at most two seconds (on the
    // editor's clock) after the first edit that was not saved yet.
    void steadyTypingIsSavedWithinTwoSeconds_data()
    {
        QTest::addColumn<double>("interval");
        QTest::newRow("fast typing") << 0.1;
        QTest::newRow("a key every 300 ms") << 0.3;
        QTest::newRow("just inside the quiet time") << 0.79;
        QTest::newRow("slow typing") << 1.3;
    }
    void steadyTypingIsSavedWithinTwoSeconds()
    {
        QFETCH(double, interval);
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        double now = 1000;
        auto services = fixture.services();
        // The editor reads the time from `now`, which the loop below moves on by one interval per
        // key, so twenty seconds of typing pass without waiting for them.
        services.clock = [&now] { return now; };
        QString stored;
        // Each save keeps the first line of the project's text, which is the first cue, the one
        // typed into.
        services.save = [&] { stored = fixture.project.text().section(u'\n', 0, 0); };
        auto view = fixture.makeView(std::move(services));
        const QUuid id = cuesOf(*view).first().id;

        // Each key's text and when it was typed; the store must hold every text older than two seconds.
        QList<std::pair<double, QString>> typed;
        QString text;
        const double started = now;
        for (int key = 0; now - started < 20; ++key, now += interval) {
            // The text grows by one letter per key, so its length tells how many keys a save
            // contained.
            text += QChar(u'a' + key % 26);
            view->state().editor().setText(id, text);
            typed.append({now, text});
            // Once the deadline has passed the wait is zero, and processing events lets that save
            // run. At 0.3 s a key, the eighth comes at 2.1 s, when the first is overdue and has to
            // be stored by the check below.
            QCoreApplication::processEvents();
            // Goes back from the newest key to the first one that is too old. The texts before it
            // are its beginnings, so checking this one covers them and the loop stops. A key
            // exactly two seconds old may still be unsaved.
            for (auto it = typed.crbegin(); it != typed.crend(); ++it) {
                if (now - it->first > SubtitleEditorState::longestUnsavedSeconds) {
                    QVERIFY2(stored.size() >= it->second.size(),
                             qPrintable(u"at %1 s only %2 of %3 keys are stored"_s.arg(now - started)
                                            .arg(stored.size()).arg(it->second.size())));
                    break;
                }
            }
        }
    }

    // The timeline looks only at cues that start near the pointer, within the longest cue's length; a cue an
    // edit made long is found in the middle of its span.
    void aLengthenedCueIsFoundOnTheTimelineFarFromItsStart()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3), 120);
        auto view = fixture.shownView();
        QVERIFY(view);
        const QUuid last = cuesOf(*view).last().id;
        // The cue now reaches from about 5 s to 100 s, far longer than it was when the view first
        // laid out the timeline.
        view->state().editor().setEnd(last, 100);
        QCOMPARE(cuesOf(*view).last().end, 100.0);
        SubtitleTimeline *timeline = view->timelineView();
        view->state().timeline().setScale(60);
        view->state().timeline().setStart(60);
        // At 60 points a second and a left edge of 60 s, 70 s is at x 600. That is some 65 s
        // behind the cue's start, which lies out of view, so a search by the old longest length
        // would miss it.
        const QPoint press(int((70 - 60) * 60), int(timeline->bands().cueTop()) + 10);
        QVERIFY(press.x() < timeline->width());
        // The button is held down while the drag is inspected and let go at the same point, so no
        // cue is moved.
        QTest::mousePress(timeline, Qt::LeftButton, {}, press);
        QVERIFY(timeline->drag());
        QCOMPARE(timeline->drag()->kind, DragMode::Kind::move);
        QCOMPARE(timeline->drag()->id, last);
        QTest::mouseRelease(timeline, Qt::LeftButton, {}, press);
    }

    // The ruler's times are readable: the playhead's knob standing on one leaves it readable (the time is drawn
    // over it), and a time that would run under the zoom buttons is left out, where its first digit showed beside
    // them.
    void theRulersTimesStayReadable()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(3), 120);
        auto view = fixture.shownView();
        QVERIFY(view);
        SubtitleTimeline *timeline = view->timelineView();
        view->state().timeline().setScale(60);
        view->state().timeline().setStart(0);
        // Ticks every 2 s, 120 points apart; the time "0:02" is written from x 128. The knob's middle over its
        // last digit.
        const double knobX = 140;
        // 140 / 60 is about 2.33 s, which puts the knob from 135 to 145, across the end of the
        // time written from 128.
        fixture.player->setTime(knobX / 60);
        QImage shot = timeline->grab().toImage();
        const QColor accent = qelo::design::Theme::accentLine.in(timeline);
        int other = 0;
        // The knob is 10 points wide from the top; its middle, clear of the rounded corners.
        for (int x = int(knobX) - 3; x <= int(knobX) + 3; ++x) {
            // Counts pixels that are not the accent colour in the middle of the knob. If the knob
            // were painted last, all of them would be accent and the count zero.
            for (int y = 3; y <= 8; ++y)
                other += shot.pixelColor(x, y).rgb() != accent.rgb() ? 1 : 0;
        }
        QVERIFY2(other > 0, "the knob hides the ruler's time");

        // The tick of 0:16 20 points before the zoom buttons: its time would be written from 12 points before
        // them. The playhead out of view.
        const QWidget *zoom = timeline->findChild<QWidget *>(u"zoom"_s);
        QVERIFY(zoom);
        const double tickX = zoom->x() - 20;
        // Scrolls so that 16 s falls on tickX. With tickX at 600, for example, the left edge would
        // be at 16 - 10 = 6 s.
        view->state().timeline().setStart(16 - tickX / 60);
        fixture.player->setTime(0);
        shot = timeline->grab().toImage();
        const QColor background = qelo::design::Theme::fill.in(timeline);
        int written = 0;
        // Looks from where the time would begin, 8 points behind the tick, up to the buttons. A
        // single pixel unlike the background means that part of a time was drawn.
        for (int x = int(tickX) + 8; x < zoom->x(); ++x) {
            for (int y = 2; y < int(timeline->bands().ruler) - 7; ++y)
                written += shot.pixelColor(x, y).rgb() != background.rgb() ? 1 : 0;
        }
        QCOMPARE(written, 0);
    }

    void timelineSeeksOnlyWithMedia()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(2));
        fixture.project.setAudioFileName(std::nullopt);
        auto view = fixture.makeView();
        fixture.player->pretendMedia = false;
        view->show();
        view->state().handleTimelineRequest({TimelineRequest::Kind::seek, {}, 3});
        QCOMPARE(fixture.player->currentTime(), 0.0);
        // The count is checked along with the time, since a seek to 0 would leave the time as it
        // was and pass unnoticed.
        QCOMPARE(fixture.player->seeks, 0);
    }

    void statsAndVideoLines()
    {
        EditorFixture fixture;
        fixture.setCues(EditorFixture::cues(42), 95);
        auto view = fixture.makeView();
        view->show();
        QCOMPARE(view->statsLabel()->text(), QStringLiteral("1:44 · 42 句"));
        // Paused: the selected (first) cue shows; playing in a gap: nothing.
        QCOMPARE(view->state().videoLines()->primary, QStringLiteral("第 1 句字幕"));
        // From here on only the playhead decides. 2.2 s is behind the first cue and before the
        // second, so the first is no longer shown although nothing has deselected it.
        fixture.player->setPlaying(true);
        fixture.player->setTime(2.2);
        QCOMPARE(view->state().videoLines(), std::nullopt);
        fixture.player->setTime(3.0);
        QCOMPARE(view->state().videoLines()->primary, QStringLiteral("第 2 句字幕"));
    }

private:
    // Lives as long as the test object, so the folder named in XDG_DATA_HOME exists for all tests
    // and is removed after the last.
    QTemporaryDir m_home;
};

QTEST_MAIN(SubtitleEditorViewTest)
#include "tst_SubtitleEditorView.moc"
