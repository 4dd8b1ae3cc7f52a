/*
 * Drives a subtitle editor through edits, undo and redo, and checks that its cues, its signals and
 * the record it writes to stay in agreement. Each test builds its own EditorFixture, which holds
 * the record, the editor and a clock, `now`, that the tests move by hand. The clock matters
 * because edits of one kind made within 1.5 s merge into one undo step, so tests that want
 * separate steps add 2 s before each edit. The helpers script edits by name, capture the whole
 * state and compare the record with the cues.
 */
#include "EditorFixture.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace qelo;
using namespace qelo::subtitles;
using namespace qelo::subtitles::testing;
using store::TranscriptSegment;
using namespace Qt::StringLiterals;

namespace {

// One scripted step: wait `delay` seconds, then act.
struct Step
{
    double delay;
    QString action;
};

// The clock moves before the edit, so `delay` is the gap since the step before it. `serial` makes
// each text differ from the last, since setting the same text again is no change.
void perform(EditorFixture &f, const Step &step, int serial)
{
    f.now += step.delay;
    const QString value = QString::number(serial);
    if (step.action == "textA")
        f.editor->setText(f.id(0), "A" + value);
    else if (step.action == "textB")
        f.editor->setText(f.id(1), "B" + value);
    else if (step.action == "startA")
        f.editor->setStart(f.id(0), f.at(0).start - 0.1);
    else if (step.action == "endA")
        f.editor->setEnd(f.id(0), f.at(0).end + 0.1);
    else if (step.action == "translationA")
        f.editor->setTranslation(f.id(0), "T" + value);
    else if (step.action == "split")
        f.editor->splitCue(f.id(2), 8);
    else if (step.action == "undo")
        f.editor->undo();
    else
        QFAIL(qPrintable("unknown step " + step.action));
}

// Everything a history step must bring back: the model's cues and selection and what the record holds.
struct State
{
    QList<TranscriptSegment> cues;
    std::optional<QUuid> selection;
    QList<TranscriptSegment> recordCues;
    QString recordText;
    std::optional<QString> recordTranslation;

    friend bool operator==(const State &, const State &) = default;
};

State stateOf(const EditorFixture &f)
{
    return {f.editor->cues().toList(), f.editor->selection(), f.record.segments(), f.record.text(), f.record.translatedText()};
}

// Rebuilds from the cues what the record should hold and compares the two. Texts and translations
// are joined with one line per cue, and a cue without a translation gives an empty line, so line
// numbers match rows: translations of the first and third of three cues give "x\n\ny". If no cue
// has a non-empty translation the record holds none at all, not a string of blank lines. A failed
// QCOMPARE returns from this helper only, so the calling test runs on although it is marked as
// failed.
void verifyRecordMatches(const EditorFixture &f)
{
    const QList<TranscriptSegment> cues = f.editor->cues().toList();
    QCOMPARE(f.record.segments(), cues);
    QStringList texts;
    QStringList translations;
    bool anyTranslation = false;
    for (const TranscriptSegment &c : cues) {
        texts.append(c.text);
        translations.append(c.translation.value_or(QString()));
        anyTranslation = anyTranslation || !c.translation.value_or(QString()).isEmpty();
    }
    QCOMPARE(f.record.text(), texts.join(u'\n'));
    QCOMPARE(f.record.translatedText(), anyTranslation ? std::optional(translations.join(u'\n')) : std::nullopt);
    QCOMPARE(f.editor->hasTranslation(), anyTranslation);
    // Equal start times pass, since is_sorted only rejects a cue that starts before the one ahead
    // of it.
    QVERIFY(std::is_sorted(cues.cbegin(), cues.cend(),
                           [](const TranscriptSegment &a, const TranscriptSegment &b) { return a.start < b.start; }));
    QCOMPARE(f.editor->canUndo(), f.editor->undoDepth() > 0);
    QCOMPARE(f.editor->canRedo(), f.editor->redoDepth() > 0);
}

// The row signals an editor sends, as "removed 1", "moved 2→0", "inserted 1", "changed 0", "cues".
void recordRowSignals(SubtitleEditor &editor, QStringList &log)
{
    QObject::connect(&editor, &SubtitleEditor::cueRemoved, [&log](qsizetype row) { log << u"removed %1"_s.arg(row); });
    QObject::connect(&editor, &SubtitleEditor::cueMoved, [&log](qsizetype from, qsizetype to) {
        log << u"moved %1→%2"_s.arg(from).arg(to);
    });
    QObject::connect(&editor, &SubtitleEditor::cueInserted, [&log](qsizetype row) { log << u"inserted %1"_s.arg(row); });
    QObject::connect(&editor, &SubtitleEditor::cueChanged, [&log](qsizetype row) { log << u"changed %1"_s.arg(row); });
    QObject::connect(&editor, &SubtitleEditor::cuesChanged, [&log] { log << u"cues"_s; });
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_SubtitleEditor : public QObject
{
    Q_OBJECT

private slots:
    // A track long enough to be held in many chunks, edited at random (fixed seed): the cues stay the ones a
    // plain list would hold, the row signals applied to a mirror of the rows give the new rows, each changed
    // row is told, and undo brings back every state.
    void longTrackEditsStayConsistent()
    {
        QList<TranscriptSegment> cues;
        // Cues of 2.5 s start every 3 s, which leaves gaps of 0.5 s, and each fourth cue has a
        // translation.
        for (int i = 0; i < 1500; ++i)
            cues.append(cue(i * 3.0, i * 3.0 + 2.5, u"第 %1 句"_s.arg(i), i % 4 ? std::nullopt : std::optional(u"t"_s)));
        EditorFixture f(cues);
        QList<QUuid> mirror;
        for (const TranscriptSegment &c : cues)
            mirror.append(c.id);
        QList<TranscriptSegment> before = cues;
        QSet<qsizetype> told;
        SubtitleEditor &editor = *f.editor;
        bool removedIdsTold = true;
        // The removed cue's id comes with the signal and must match the row the mirror gives up.
        // After a first mismatch the && skips takeAt, so the mirror stops following and later
        // differences stem from that one.
        connect(&editor, &SubtitleEditor::cueRemoved, [&](qsizetype row, const QUuid &id) {
            removedIdsTold = removedIdsTold && mirror.takeAt(row) == id;
        });
        connect(&editor, &SubtitleEditor::cueMoved, [&](qsizetype from, qsizetype to) { mirror.move(from, to); });
        // The id is read from the editor while the signal is being handled, so the editor must
        // already hold the new cue at that row.
        connect(&editor, &SubtitleEditor::cueInserted, [&](qsizetype row) { mirror.insert(row, editor.cues().at(row).id); });
        // Rows are noted as numbered at the time of the signal. They can be compared with the
        // final rows because changes are told after removals, moves and insertions.
        connect(&editor, &SubtitleEditor::cueChanged, [&](qsizetype row) { told.insert(row); });

        // The fixed seed makes a failure repeat with the same edits at the same steps.
        QRandomGenerator random(27);
        for (int step = 0; step < 250; ++step) {
            const qsizetype count = editor.cues().size();
            const QUuid id = editor.cues().at(random.bounded(int(count))).id;
            // Two seconds is past the 1.5 s in which edits merge, so each edit is a step of its
            // own. The 250 steps stay below the history's limit of 300, so the undo loop at the
            // end can reach the first state.
            f.now += 2;
            switch (random.bounded(8)) {
            case 0: editor.splitCue(id, 0); break;
            case 1: editor.mergeWithNext(id); break;
            case 2: editor.deleteCue(id); break;
            case 3: editor.insertCue(random.bounded(4500.0)); break;
            case 4: editor.setText(id, u"改 %1"_s.arg(step)); break;
            case 5: editor.moveCue(id, editor.cues().at(*editor.indexOfCue(id)).start - 0.3); break;
            // Even steps set an empty translation, so removing translations is tried as well as
            // adding them.
            case 6: editor.setTranslation(id, step % 2 ? u"譯"_s : QString()); break;
            case 7: editor.undo(); break;
            }
            const QList<TranscriptSegment> now = editor.cues().toList();
            // A list built afresh must equal the one reached by edits, however differently the two
            // are divided inside.
            QCOMPARE(CueList::fromList(now), editor.cues());
            QCOMPARE(qsizetype(std::distance(editor.cues().begin(), editor.cues().end())), now.size());
            QList<QUuid> ids;
            for (const TranscriptSegment &c : now)
                ids.append(c.id);
            QCOMPARE(mirror, ids);
            QVERIFY(removedIdsTold);
            // Cues are matched by id and not by row, since an insertion or deletion shifts the
            // rows after it. A cue that only shifted is equal to its old self and needs no signal,
            // while new cues have no old row and are skipped.
            QHash<QUuid, qsizetype> oldRows;
            for (qsizetype row = 0; row < before.size(); ++row)
                oldRows.insert(before.at(row).id, row);
            for (qsizetype row = 0; row < now.size(); ++row) {
                const auto old = oldRows.constFind(now.at(row).id);
                if (old != oldRows.cend() && !(before.at(*old) == now.at(row)))
                    QVERIFY2(told.contains(row), qPrintable(u"step %1: row %2 changed untold"_s.arg(step).arg(row)));
            }
            // Looks up about 16 rows per step instead of all. The first row shifts with the step:
            // step 5 checks rows 5, 102, 199 and so on, and 97 steps cover each offset once.
            for (qsizetype row = step % 97; row < now.size(); row += 97)
                QCOMPARE(*editor.indexOfCue(now.at(row).id), row);
            QCOMPARE(editor.hasTranslation(), std::ranges::any_of(now, isTranslatedCue));
            // The next step is compared with this state, and rows told now must not excuse an
            // untold change later.
            before = now;
            told.clear();
        }
        // Row signals are still connected here, so the mirror follows the undo steps too and must
        // end with as many rows as the track began with.
        while (editor.canUndo())
            editor.undo();
        QCOMPARE(editor.cues().toList(), cues);
        QCOMPARE(mirror.size(), cues.size());
    }

    void rowSignalsTellWhatChanged_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("text of one cue") << "text" << QStringList{"changed 1", "cues"};
        QTest::newRow("insertion in a gap") << "insert" << QStringList{"inserted 2", "cues"};
        QTest::newRow("deletion") << "delete" << QStringList{"removed 1", "cues"};
        // The cue keeps its id, so it is told as a move and then a change at its new row, not as a
        // removal and an insertion.
        QTest::newRow("a retimed cue that starts first") << "retime" << QStringList{"moved 2→0", "changed 0", "cues"};
        // The first half keeps the id of the split cue, and its change is told after the new row
        // is in place.
        QTest::newRow("split: the first half changes, the second is new")
            << "split" << QStringList{"inserted 2", "changed 1", "cues"};
        QTest::newRow("merge: the next cue goes, the first takes its text")
            << "merge" << QStringList{"removed 1", "changed 0", "cues"};
        QTest::newRow("undo of a deletion puts the row back") << "deleteUndo"
                                                              << QStringList{"removed 1", "cues", "inserted 1", "cues"};
        QTest::newRow("shifting every cue") << "shift" << QStringList{"changed 0", "changed 1", "changed 2", "cues"};
        QTest::newRow("an edit that changes nothing says nothing") << "sameText" << QStringList{};
        // Removals run from the last row down and insertions from the first up, so each number is
        // right for a listener that applies the signals one at a time.
        QTest::newRow("new cues as many as the old are new rows, not changed ones")
            << "replaceSameCount"
            << QStringList{"removed 2", "removed 1", "removed 0", "inserted 0", "inserted 1", "inserted 2", "cues"};
    }

    void rowSignalsTellWhatChanged()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        EditorFixture f({cue(1, 3, "one"), cue(4, 6, "two"), cue(8, 9, "three")});
        QStringList log;
        recordRowSignals(*f.editor, log);
        const QList<TranscriptSegment> before = f.editor->cues().toList();
        if (action == "text")
            f.editor->setText(f.id(1), "zwei");
        else if (action == "insert")
            f.editor->insertCue(6.5);
        else if (action == "delete")
            f.editor->deleteCue(f.id(1));
        else if (action == "retime") {
            // Edits a copy, so ids stay the same and the editor can match old cues with new. The
            // third cue now starts at 0 and must sort to the front.
            QList<TranscriptSegment> cues = before;
            cues[2].start = 0;
            cues[2].end = 0.5;
            f.editor->replaceCues(cues);
        }
        else if (action == "split")
            f.editor->splitCue(f.id(1), 5);
        else if (action == "merge")
            f.editor->mergeWithNext(f.id(0));
        else if (action == "deleteUndo") {
            f.editor->deleteCue(f.id(1));
            f.editor->undo();
            QCOMPARE(f.editor->cues().toList(), before);
        } else if (action == "shift")
            f.editor->shiftAll(0.5);
        else if (action == "sameText")
            f.editor->setText(f.id(0), "one");
        else if (action == "replaceSameCount")
            f.editor->replaceCues({cue(1, 3, "one"), cue(4, 6, "two"), cue(8, 9, "three")});
        QCOMPARE(log, expected);
    }

    void opensSortedWithoutWritingBack()
    {
        TranscriptSegment late = cue(5, 6, "late");
        TranscriptSegment tieFirst = cue(1, 2, "tie first");
        TranscriptSegment tieSecond = cue(1, 1.5, "tie second");
        EditorFixture f({late, tieFirst, tieSecond});
        // Set after the fixture has opened its editor, so that editor must keep the original
        // track; a style is read when an editor opens.
        f.record.styleData = R"({"track":"translation"})";
        EditorFixture styled({late});
        // The two cues that start at 1 keep their stored order although the second ends earlier,
        // so sorting goes by start alone and is stable.
        QCOMPARE(f.editor->cues().toList(), (QList{tieFirst, tieSecond, late}));
        QCOMPARE(f.editor->selection(), std::nullopt);
        QVERIFY(!f.editor->canUndo() && !f.editor->canRedo());
        // Sorting on opening is not an edit: it gives no undo step and leaves the record unwritten
        // until something changes.
        QCOMPARE(f.record.cueWrites, 0);

        styled.record.styleData = R"({"track":"translation"})";
        // A second editor on the same record, opened after the style was stored, picks that style
        // up.
        SubtitleEditor reopened(styled.record);
        QCOMPARE(reopened.style().track, SubtitleTrack::translation);
        QCOMPARE(f.editor->style().track, SubtitleTrack::original);

        // An edit of either tied cue keeps their stored order.
        f.editor->setText(tieSecond.id, "edited");
        QCOMPARE(f.at(0).id, tieFirst.id);
        QCOMPARE(f.at(1).id, tieSecond.id);
    }

    void cueListCopiesAreIndependent()
    {
        const CueList original = CueList::fromList(threeCues());
        const QList<TranscriptSegment> before = original.toList();
        CueList copy = original;
        // After the insertion the changed cue is at row 2 and the old third cue at row 3, so
        // removeAt(3) drops the third one and leaves "changed" last.
        copy.edit(1).text = "changed";
        copy.insert(0, cue(0, 0.5, "new"));
        copy.removeAt(3);
        QCOMPARE(original.toList(), before);
        QCOMPARE(copy.size(), 3);
        QCOMPARE(copy[2].text, "changed");
        QVERIFY(!(copy == original));
        QVERIFY(CueList::fromList(before) == original); // equal values held in separate cues
    }

    void undoSteps_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("undoDepth");
        QTest::addColumn<int>("redoDepth");
        // An edit joins the step before it when both have the same key, such as the text of one
        // cue, and at most 1.5 s lie between them. The rows below test the key and the gap in
        // turn.
        QTest::newRow("typing 0.5 s apart is one step") << QList<Step>{{0, "textA"}, {0.5, "textA"}, {0.5, "textA"}} << 1 << 0;
        QTest::newRow("2 s apart are two steps") << QList<Step>{{0, "textA"}, {2, "textA"}} << 2 << 0;
        QTest::newRow("exactly 1.5 s still coalesces") << QList<Step>{{0, "textA"}, {1.5, "textA"}} << 1 << 0;
        QTest::newRow("a moment past 1.5 s does not") << QList<Step>{{0, "textA"}, {1.5001, "textA"}} << 2 << 0;
        // The gap counts from the latest edit and not from the first: the run lasts 4.2 s in all,
        // but no pause is over 1.5 s.
        QTest::newRow("a run with short gaps stays one step")
            << QList<Step>{{0, "textA"}, {1.4, "textA"}, {1.4, "textA"}, {1.4, "textA"}} << 1 << 0;
        // Only the newest step can be joined. The second edit of A comes within 1.5 s of the
        // first, but B lies between them.
        QTest::newRow("A, B, A each start a step") << QList<Step>{{0, "textA"}, {0.2, "textB"}, {0.2, "textA"}} << 3 << 0;
        QTest::newRow("start and end drags share a key") << QList<Step>{{0, "startA"}, {0.5, "endA"}} << 1 << 0;
        QTest::newRow("text and translation keys differ") << QList<Step>{{0, "textA"}, {0.1, "translationA"}} << 2 << 0;
        QTest::newRow("a keyless edit breaks a run") << QList<Step>{{0, "textA"}, {0.2, "split"}, {0.2, "textA"}} << 3 << 0;
        // Two steps less one undone leave one, and the new edit must open a second instead of
        // joining the step the undo uncovered. It also clears the redo side.
        QTest::newRow("after undo the same key starts anew")
            << QList<Step>{{0, "textA"}, {2, "textA"}, {0.1, "undo"}, {0.1, "textA"}} << 2 << 0;
        QTest::newRow("undo moves a step across") << QList<Step>{{0, "textA"}, {2, "textA"}, {0.1, "undo"}} << 1 << 1;
    }

    void undoSteps()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, undoDepth);
        QFETCH(int, redoDepth);
        EditorFixture f(threeCues());
        for (int i = 0; i < steps.size(); ++i)
            perform(f, steps[i], i);
        QCOMPARE(f.editor->undoDepth(), undoDepth);
        QCOMPARE(f.editor->redoDepth(), redoDepth);
        verifyRecordMatches(f);
    }

    // Merged edits keep the state from before the first of them, so undo passes over "o" and "on"
    // to the original, and redo goes straight to the last text.
    void coalescedTypingUndoesToTheFirstText()
    {
        EditorFixture f(threeCues());
        for (const QString text : {"o", "on", "one!"}) {
            f.editor->setText(f.id(0), text);
            f.now += 0.5;
        }
        f.editor->undo();
        QCOMPARE(f.at(0).text, "one");
        QVERIFY(!f.editor->canUndo());
        f.editor->redo();
        QCOMPARE(f.at(0).text, "one!");
    }

    void historyKeepsAtMost300Steps()
    {
        EditorFixture f(threeCues());
        for (int i = 0; i < 301; ++i) {
            f.now += 2;
            f.editor->setText(f.id(0), QString::number(i));
        }
        QCOMPARE(f.editor->undoDepth(), 300);
        // The clock has not moved since the last edit, so this one joins it, and a full history
        // loses no further step.
        f.editor->setText(f.id(0), "coalesced");
        QCOMPARE(f.editor->undoDepth(), 300);
        while (f.editor->canUndo())
            f.editor->undo();
        // The oldest step was dropped: the history starts after the first edit.
        QCOMPARE(f.at(0).text, "0");
        QCOMPARE(f.editor->redoDepth(), 300);
    }

    // With deferred writes a run of edits reaches the record in one write when asked, and edits nobody asked
    // for are written when the editor goes.
    void deferredWritesReachTheRecordWhenAskedAndAtTheEnd()
    {
        // The second writeRecord finds nothing pending and must not write again, so calling it
        // repeatedly costs no write.
        EditorFixture f(threeCues());
        f.editor->deferRecordWrites();
        f.editor->setText(f.id(0), "uno");
        f.editor->setText(f.id(0), "uno!");
        f.editor->setStart(f.id(1), 3.5);
        f.editor->writeRecord();
        QCOMPARE(f.record.cueWrites, 1);
        verifyRecordMatches(f);
        f.editor->writeRecord();
        QCOMPARE(f.record.cueWrites, 1);

        f.editor->deleteCue(f.id(2));
        const QList<TranscriptSegment> last = f.editor->cues().toList();
        // Destroying the editor writes the pending deletion. The record belongs to the fixture and
        // outlives the editor, so it can still be checked.
        f.editor.reset();
        QCOMPARE(f.record.cueWrites, 2);
        QCOMPARE(f.record.segments(), last);
        QCOMPARE(f.record.text(), u"uno!\ntwo"_s);
    }

    // Undo and redo on an empty history must do nothing at all: no write to the record and no
    // signal.
    void undoWithoutHistoryWritesNothing()
    {
        EditorFixture f(threeCues());
        QSignalSpy cues(f.editor.get(), &SubtitleEditor::cuesChanged);
        f.editor->undo();
        f.editor->redo();
        QCOMPARE(f.record.cueWrites, 0);
        QCOMPARE(cues.count(), 0);
    }

    void walkingTheWholeHistoryRestoresEveryState()
    {
        EditorFixture f({cue(1, 3, "Hello world, again"), cue(4, 6, "第二句話，還有更多"), cue(7, 9, "three")}, 20);
        QList<State> states{stateOf(f)};
        // Runs one edit as a step of its own and stores the state it led to. Were an edit to
        // change nothing, two neighbouring states would be equal and the walk below could not tell
        // a working undo from an idle one.
        const auto step = [&](auto action) {
            f.now += 2;
            action();
            verifyRecordMatches(f);
            QVERIFY2(stateOf(f) != states.last(), "every scripted edit changes the project");
            states.append(stateOf(f));
        };
        step([&] { f.editor->setText(f.id(0), "Hello brave world, again"); });
        step([&] { f.editor->setTranslation(f.id(1), "Second sentence, and more"); });
        // The cut falls just after the comma. It makes four rows of three, which is why the next
        // steps reach the last cue as id(3), until the merge further down joins the halves again.
        step([&] { f.editor->splitCue(f.id(1), 5); });
        step([&] { f.editor->applyTranslations({{f.id(0), "你好"}, {f.id(3), "三"}}, app::TranslationTarget::traditionalChinese); });
        step([&] { f.editor->setStart(f.id(3), 6.5); });
        step([&] { f.editor->moveCue(f.id(0), 0.5); });
        step([&] { f.editor->mergeWithNext(f.id(1)); });
        step([&] { f.editor->insertCue(12); });
        // The query, the search text and the cue differ in case, yet the text must change, so both
        // finding and replacing ignore case.
        step([&] { f.editor->replaceAll("HELLO", "Hi", f.editor->matchingCues("hello", SubtitleTrack::original), SubtitleTrack::original); });
        step([&] { f.editor->shiftAll(-1); });
        step([&] { f.editor->deleteCue(f.id(0)); });
        step([&] { f.editor->clearTranslations(); });
        // Given out of order on purpose: the editor has to sort them, which verifyRecordMatches
        // checks.
        step([&] { f.editor->replaceCues({cue(3, 4, "imported b"), cue(1, 2, "imported a")}); });
        QCOMPARE(f.editor->undoDepth(), states.size() - 1);

        // The last state is the present one, so the first undo must give the state before it. A
        // signed index lets the loop end after reaching 0.
        for (qsizetype i = states.size() - 2; i >= 0; --i) {
            f.editor->undo();
            QCOMPARE(stateOf(f), states[i]);
            verifyRecordMatches(f);
        }
        QVERIFY(!f.editor->canUndo());
        for (qsizetype i = 1; i < states.size(); ++i) {
            f.editor->redo();
            QCOMPARE(stateOf(f), states[i]);
            verifyRecordMatches(f);
        }
        QVERIFY(!f.editor->canRedo());

        // Two undone steps wait for redo, and a new edit has to discard both, since they no longer
        // follow from the present cues.
        f.editor->undo();
        f.editor->undo();
        f.now += 2;
        f.editor->setText(f.id(0), "new branch");
        QVERIFY(!f.editor->canRedo());
        QCOMPARE(f.editor->redoDepth(), 0);
    }

    // Applying translations also sets the language and turns the track bilingual, but only the
    // cues belong to the history. After the undo the translations are gone while the track and the
    // language stay.
    void undoLeavesStyleAndLanguageAlone()
    {
        EditorFixture f(threeCues());
        f.editor->applyTranslations({{f.id(0), "一"}}, app::TranslationTarget::simplifiedChinese);
        QCOMPARE(f.record.translationLanguage, "zh-Hans");
        QCOMPARE(f.editor->style().track, SubtitleTrack::bilingual);
        QCOMPARE(f.record.styleData, QByteArray(R"({"track":"bilingual"})"));
        f.editor->undo();
        QCOMPARE(f.at(0).translation, std::nullopt);
        QCOMPARE(f.editor->style().track, SubtitleTrack::bilingual);
        QCOMPARE(f.record.translationLanguage, "zh-Hans");
        QCOMPARE(f.record.translatedText(), std::nullopt);
    }

    void changeSignalsFireOnlyOnRealChanges()
    {
        EditorFixture f(threeCues());
        QSignalSpy cues(f.editor.get(), &SubtitleEditor::cuesChanged);
        QSignalSpy selection(f.editor.get(), &SubtitleEditor::selectionChanged);
        QSignalSpy style(f.editor.get(), &SubtitleEditor::styleChanged);
        QSignalSpy canUndo(f.editor.get(), &SubtitleEditor::canUndoChanged);

        f.editor->clearTranslations(); // nothing to clear: a step, but the same cues
        QCOMPARE(cues.count(), 0);
        // The signal tells that canUndo turned true. The later text edit adds a second step but
        // leaves the value true, so the count stays at 1.
        QCOMPARE(canUndo.count(), 1);
        QCOMPARE(f.editor->undoDepth(), 1);

        f.editor->setSelection(f.id(1));
        f.editor->setSelection(f.id(1));
        QCOMPARE(selection.count(), 1);

        // Taken after the earlier edit, so that only writes caused by style changes would show. A
        // style goes to the record on its own, without rewriting the cues or adding an undo step.
        const int writes = f.record.cueWrites;
        // This is already the style in use, so nothing is stored and styleData stays unset.
        f.editor->setStyle({SubtitleTrack::original});
        QCOMPARE(style.count(), 0);
        QCOMPARE(f.record.styleData, std::nullopt);
        f.editor->setStyle({SubtitleTrack::translation});
        f.editor->setStyle({SubtitleTrack::translation});
        QCOMPARE(style.count(), 1);
        QCOMPARE(f.record.styleData, QByteArray(R"({"track":"translation"})"));
        QCOMPARE(f.record.cueWrites, writes);
        QCOMPARE(f.editor->undoDepth(), 1);

        f.editor->setText(f.id(0), "changed");
        QCOMPARE(cues.count(), 1);
        QCOMPARE(canUndo.count(), 1);
    }

    void cueAt_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("text");
        // The lookup runs slightly ahead of the given time. With the 5 ms of the row names, 1.996
        // becomes 2.001, inside the cue from 2 to 4, while 3.996 becomes 4.001, past its end.
        QTest::newRow("5 ms early finds the cue") << 1.996 << "b";
        QTest::newRow("5 ms before the end misses it") << 3.996 << "";
        QTest::newRow("inside") << 3.0 << "b";
        QTest::newRow("gap") << 5.0 << "";
        QTest::newRow("first") << 0.0 << "a";
        QTest::newRow("last") << 9.5 << "c";
        QTest::newRow("past the end") << 11.0 << "";
        // NaN compares false with every number, so a search by comparison needs a defined result
        // for it: no cue.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "";
    }

    void cueAt()
    {
        QFETCH(double, time);
        QFETCH(QString, text);
        EditorFixture f({cue(0, 1, "a"), cue(2, 4, "b"), cue(9, 10, "c")});
        const std::optional<TranscriptSegment> found = f.editor->cueAt(time);
        // A missing cue is compared as an empty string, which is clear because none of the three
        // cues has an empty text.
        QCOMPARE(found ? found->text : QString(), text);
    }

    void derivedValues()
    {
        EditorFixture none({}, 12);
        QCOMPARE(none.editor->duration(), 12.0);
        QCOMPARE(none.editor->cueAt(1), std::nullopt);
        QVERIFY(!none.editor->hasTranslation());

        EditorFixture longer({cue(0, 30, "long"), cue(5, 8, "last")}, 10);
        QCOMPARE(longer.editor->duration(), 10.0); // the last cue ends at 8; the longer one earlier does not count
        // The duration is the later of the record's own and the end of the last cue: 15 against 10
        // gives 15. The empty translation of the second cue does not count as one.
        EditorFixture pastRecord({cue(0, 1, "a"), cue(5, 15, "b", "")}, 10);
        QCOMPARE(pastRecord.editor->duration(), 15.0);
        QVERIFY(!pastRecord.editor->hasTranslation());

        QCOMPARE(pastRecord.editor->indexOfCue(pastRecord.id(1)), 1);
        QCOMPARE(pastRecord.editor->indexOfCue(QUuid::createUuid()), std::nullopt);
        QCOMPARE(pastRecord.editor->indexOfCue(std::nullopt), std::nullopt);
        QCOMPARE(pastRecord.editor->selectedCue(), std::nullopt);
        // A selection can name an id that no cue has. The selected cue is then none, the same as
        // with no selection.
        pastRecord.editor->setSelection(QUuid::createUuid());
        QCOMPARE(pastRecord.editor->selectedCue(), std::nullopt);
        pastRecord.editor->setSelection(pastRecord.id(1));
        QCOMPARE(pastRecord.editor->selectedCue(), pastRecord.at(1));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_SubtitleEditor)
#include "tst_SubtitleEditor.moc"
