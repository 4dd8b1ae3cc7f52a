/*
 * Drives a real TranscriptDocument with synthetic mouse, key, clipboard and input method events,
 * and checks both the resulting plain text and what the document reports through its callbacks.
 * Before each test, and before each data row, init() builds a fresh window and connects the
 * callbacks to recording members. A test then normally calls show() to load segments, finds
 * positions by searching the plain text with at(), acts, and compares the recorded edits, seeks,
 * renames and commits. Positions must be looked up again after the text changes, since they are
 * plain character offsets.
 */
#include "SegmentFixtures.h"

#include "ui/transcript/DocumentStyle.h"
#include "ui/transcript/TranscriptDocument.h"

#include "design/Motion.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace qelo::ui;
using qelo::store::TranscriptSegment;

namespace {

// One onEdit report. A nullopt member means that field was not touched, while an empty string
// means it was emptied, so the two must stay distinct. The defaulted comparison lets whole lists
// of reports be compared.
struct Edit
{
    QUuid id;
    std::optional<QString> text;
    std::optional<QString> translation;
    friend bool operator==(const Edit &, const Edit &) = default;
};


} // namespace

// The document in a window beside a line edit (to see the keyboard focus move), with what it reports.
class TestTranscriptDocument : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, as is m_after: adding them to its layout makes them its children.
    // Replacing the window in init() therefore deletes the pair from the previous test.
    TranscriptDocument *m_document = nullptr;
    QLineEdit *m_after = nullptr;
    QList<TranscriptSegment> m_segments;
    QList<Edit> m_edits;
    QList<QUuid> m_seeks;
    QStringList m_renames;
    int m_commits = 0;

    // Loads segments with nothing playing and keeps a copy, so that tests can compare reports with
    // the ids in m_segments.
    void show(const QList<TranscriptSegment> &segments, const QMap<QString, QString> &names = {})
    {
        m_segments = segments;
        m_document->update(segments, names, std::nullopt, false);
    }
    QTextDocument &text() { return *m_document->document(); }
    // The position of the first occurrence of `needle`, or of the character just after it.
    int at(const QString &needle, bool after = false)
    {
        // The needle must occur, since a miss gives -1, and its first occurrence must be the one
        // meant. That is why some tests pass context with it, such as "hello\n0:0" to land inside
        // the second time stamp.
        const int found = int(text().toPlainText().indexOf(needle));
        return after ? found + int(needle.size()) : found;
    }
    // Places a bare caret, or selects from `anchor` to `position` when an anchor is given. The
    // anchor is set first because KeepAnchor leaves it behind while the caret end moves on.
    void placeCaret(int position, int anchor = -1)
    {
        QTextCursor cursor(&text());
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        m_document->setTextCursor(cursor);
    }
    // The middle of the character at `position`, in viewport coordinates.
    QPoint middleOf(int position)
    {
        QTextCursor cursor(&text());
        cursor.setPosition(position);
        const QRect left = m_document->cursorRect(cursor);
        // Averages the caret's x before and after the character, so both positions must lie on the
        // same line. Clicking the middle avoids hitting a neighbour at the character's edge.
        cursor.setPosition(position + 1);
        const QRect right = m_document->cursorRect(cursor);
        return QPoint((left.x() + right.x()) / 2, left.center().y());
    }

private slots:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_document = new TranscriptDocument;
        m_after = new QLineEdit;
        layout->addWidget(m_document);
        layout->addWidget(m_after);
        m_window->resize(700, 500);
        m_edits.clear();
        m_seeks.clear();
        m_renames.clear();
        m_commits = 0;
        // Each callback appends to a list or counts, so a test can check how often something was
        // reported as well as what.
        m_document->onEdit = [this](const QUuid &id, const std::optional<QString> &text,
                                    const std::optional<QString> &translation) {
            m_edits << Edit{id, text, translation};
        };
        m_document->onSeek = [this](const QUuid &id) { m_seeks << id; };
        m_document->onRenameSpeaker = [this](const QString &id) { m_renames << id; };
        m_document->onCommit = [this] { ++m_commits; };
        // The window has to be exposed before caret rectangles and clicks on the viewport can be
        // relied on.
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_document->setFocus();
    }

    void headingsOpenEachTurnOfOneSpeaker()
    {
        // "one" and "two" share a heading. "aside" has no speaker, so it gets no heading but still
        // ends the turn, and Ada's heading is repeated for "three". "spk1" has no entry in the
        // names, so its id is shown, in capitals. 3725 s is 1 h, 2 min and 5 s, hence "1:02:05".
        show({segment(0, 2, "one", "SPEAKER_00"), segment(2, 4, "two", "SPEAKER_00"), segment(4, 6, "aside"),
              segment(6, 8, "three", "SPEAKER_00"), segment(3725, 3727, "four", "spk1")},
             {{"SPEAKER_00", "Ada"}});
        QCOMPARE(text().toPlainText(), QStringLiteral("\tADA\n0:00\tone\n0:02\ttwo\n0:04\taside\n\tADA\n0:06\tthree\n"
                                                      "\tSPK1\n1:02:05\tfour\n"));
        // Block 0 is the first heading and block 4 the second one for Ada; a heading further down
        // gets the wider gap above it.
        QCOMPARE(text().findBlockByNumber(0).blockFormat().topMargin(), 4.0);
        QCOMPARE(text().findBlockByNumber(4).blockFormat().topMargin(), 22.0);

        // The click lands on the "P" of the heading. The callback gets the speaker's id, "spk1",
        // not the capitals on screen.
        QTest::mouseClick(m_document->viewport(), Qt::LeftButton, {}, middleOf(at("SPK1") + 1));
        QCOMPARE(m_renames, QStringList{"spk1"});
    }

    void translationsSitOnTheirOwnParagraph()
    {
        // The second translation is present but empty. It still gets a paragraph holding just the
        // tab, unlike a segment with no translation, which gets none.
        show({segment(0, 2, "hello", {}, QStringLiteral("你好")), segment(2, 3, "bye", {}, QString())});
        QCOMPARE(text().toPlainText(), QStringLiteral("0:00\thello\n\t你好\n0:02\tbye\n\t\n"));
        QCOMPARE(text().findBlockByNumber(1).blockFormat().topMargin(), 3.0);
        // The text column starts 64 px in; the time stamp at the margin.
        QTextCursor cursor(&text());
        cursor.setPosition(at("hello"));
        const int textLeft = m_document->cursorRect(cursor).x();
        cursor.setPosition(0);
        const int stampLeft = m_document->cursorRect(cursor).x();
        QCOMPARE(textLeft - stampLeft, 64);
        QCOMPARE(stampLeft, 24);
    }

    // `after` is the text the caret is placed behind. "\t你" can match only in the translation
    // paragraph, because the tab after the time stamp is followed by "hello".
    void typingEditsTheFieldUnderTheCaret_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("translation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("end of a text") << "hello" << false << "hello!";
        QTest::newRow("start of a text, after its tab") << "0:00\t" << false << "!hello";
        QTest::newRow("inside a translation") << "\t你" << true << "你!好";
    }
    void typingEditsTheFieldUnderTheCaret()
    {
        QFETCH(QString, after);
        QFETCH(bool, translation);
        QFETCH(QString, expected);
        show({segment(0, 2, "hello", {}, QStringLiteral("你好"))});
        placeCaret(at(after, true));
        QTest::keyClicks(m_document, "!");
        const QUuid id = m_segments[0].id;
        // Exactly one report is expected, with the edited field set to its full new content and
        // the other left as nullopt.
        QCOMPARE(m_edits, (QList<Edit>{translation ? Edit{id, std::nullopt, expected} : Edit{id, expected, std::nullopt}}));
        // The typed character takes the field's own format.
        QTextCursor cursor(&text());
        // A cursor without a selection gives the format of the character before it, so it is
        // placed just behind the typed "!". The format's qelField property has to name the segment
        // and the kind of field, or the character would not count as part of that field.
        cursor.setPosition(at("!", true));
        QCOMPARE(cursor.charFormat().stringProperty(qelField),
                 (translation ? translationFieldKey : textFieldKey)(qelo::store::canonicalUuidText(id)));
    }

    // Emptying a field removes every character that carried its format, yet typing there must
    // still reach the same segment. The deletion reports an empty string, not nullopt.
    void deletingAWholeTextLeavesAnEmptyField()
    {
        show({segment(0, 2, "hello"), segment(2, 4, "world")});
        placeCaret(at("hello", true), at("hello"));
        QTest::keyClick(m_document, Qt::Key_Backspace);
        QCOMPARE(m_edits, (QList<Edit>{{m_segments[0].id, QString(), std::nullopt}}));
        QTest::keyClicks(m_document, "hi");
        // keyClicks() sends one character at a time, so the last report is the one that holds the
        // whole "hi".
        QCOMPARE(m_edits.last(), (Edit{m_segments[0].id, QStringLiteral("hi"), std::nullopt}));
        QCOMPARE(text().toPlainText(), QStringLiteral("0:00\thi\n0:02\tworld\n"));
    }

    // An empty `anchorAfter` means a caret without a selection. A `key` of 0 means that `typed` is
    // entered as text; otherwise the key is pressed, with Control held if `typed` is "ctrl".
    void refusedEdits_data()
    {
        QTest::addColumn<QString>("anchorAfter");
        QTest::addColumn<QString>("caretAfter");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Backspace at a text's start") << QString() << "0:00\t" << int(Qt::Key_Backspace) << "";
        QTest::newRow("Delete at a text's end") << QString() << "hello" << int(Qt::Key_Delete) << "";
        QTest::newRow("word deletion into the time stamp") << QString() << "0:00\t" << int(Qt::Key_Backspace) << "ctrl";
        QTest::newRow("Return inside a text") << QString() << "hel" << int(Qt::Key_Return) << "";
        QTest::newRow("typing before a time stamp") << QString() << "hello\n" << 0 << "x";
        QTest::newRow("typing over a selection into the next stamp") << "hel" << "hello\n0:0" << 0 << "x";
        // "\two" is a tab followed by "wo", so the selection runs from the "lo" of "hello", across
        // the second time stamp, to the "wo" of "world".
        QTest::newRow("deleting a selection across two fields") << "hel" << "hello\n0:02\two" << int(Qt::Key_Delete) << "";
        QTest::newRow("cutting a time stamp") << "hello\n" << "hello\n0:0" << int(Qt::Key_X) << "ctrl";
    }
    void refusedEdits()
    {
        QFETCH(QString, anchorAfter);
        QFETCH(QString, caretAfter);
        QFETCH(int, key);
        QFETCH(QString, typed);
        show({segment(0, 2, "hello"), segment(2, 4, "world")});
        const QString before = text().toPlainText();
        placeCaret(at(caretAfter, true), anchorAfter.isEmpty() ? -1 : at(anchorAfter, true));
        if (typed == QLatin1String("ctrl"))
            QTest::keyClick(m_document, Qt::Key(key), Qt::ControlModifier);
        else if (key)
            QTest::keyClick(m_document, Qt::Key(key));
        else
            QTest::keyClicks(m_document, typed);
        // A refused edit must leave no trace on either side: the text is unchanged and nothing is
        // reported, so document and owner stay in step.
        QCOMPARE(text().toPlainText(), before);
        QCOMPARE(m_edits, QList<Edit>());
    }

    void wordDeletionInsideAField()
    {
        show({segment(0, 2, "hello brave world")});
        placeCaret(at("hello brave world", true));
        QTest::keyClick(m_document, Qt::Key_Backspace, Qt::ControlModifier);
        // Just the last word goes; the space before it stays in the reported text.
        QCOMPARE(m_edits, (QList<Edit>{{m_segments[0].id, QStringLiteral("hello brave "), std::nullopt}}));
    }

    // A segment's text must stay in one paragraph, so each run of line breaks, "\n\n" and "\r\n"
    // alike, becomes one space: "x y z" goes between "a" and "b".
    void pastedLinesJoinWithSpaces()
    {
        show({segment(0, 2, "ab")});
        placeCaret(at("a", true));
        QApplication::clipboard()->setText(QStringLiteral("x\n\ny\r\nz"));
        QTest::keyClick(m_document, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_edits, (QList<Edit>{{m_segments[0].id, QStringLiteral("ax y zb"), std::nullopt}}));
        // One block for the segment and the empty one after the final line break; the paste added
        // none.
        QCOMPARE(text().blockCount(), 2);
    }

    void tabMovesTheKeyboardFocus()
    {
        show({segment(0, 2, "hello")});
        // A widget has the keyboard focus only while its window is active, so activation is
        // awaited before hasFocus() is checked.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_document->setFocus();
        QTRY_VERIFY(m_document->hasFocus());
        placeCaret(at("hel", true));
        QTest::keyClick(m_document, Qt::Key_Tab);
        QTRY_VERIFY(m_after->hasFocus());
        // Tab must not end up in the text, where tabs separate the time stamp from the field.
        // Leaving the document this way commits once.
        QCOMPARE(text().toPlainText(), QStringLiteral("0:00\thello\n"));
        QCOMPARE(m_commits, 1);
    }

    void inputMethodCommitFollowsTheRule()
    {
        show({segment(0, 2, "hello")});
        placeCaret(at("hello", true));
        // Text still being composed is not part of the document yet, so it must not be reported.
        // Only the commit string is, with its line break turned into a space as in a paste.
        QInputMethodEvent composing(QStringLiteral("ni"), {});
        QApplication::sendEvent(m_document, &composing);
        QCOMPARE(m_edits, QList<Edit>());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你\n好"));
        QApplication::sendEvent(m_document, &commit);
        QCOMPARE(m_edits, (QList<Edit>{{m_segments[0].id, QStringLiteral("hello你 好"), std::nullopt}}));

        // The caret is now in front of the time stamp, outside any field, so the commit is refused
        // and the count of reports stays at one.
        placeCaret(at("0:0"));
        QInputMethodEvent refused;
        refused.setCommitString(QStringLiteral("字"));
        QApplication::sendEvent(m_document, &refused);
        QCOMPARE(m_edits.size(), 1);
    }

    void timeStampClickSeeksWithoutMovingTheCaret()
    {
        show({segment(0, 2, "hello"), segment(75, 80, "world")});
        placeCaret(at("hel", true));
        // 75 s is shown as "1:15", and the click lands on its colon.
        QTest::mouseClick(m_document->viewport(), Qt::LeftButton, {}, middleOf(at("1:15") + 1));
        QCOMPARE(m_seeks, QList<QUuid>{m_segments[1].id});
        QCOMPARE(m_document->textCursor().position(), at("hel", true));
        QTextCursor between(&text());
        // Aims at the caret position between two letters rather than the middle of one, so the
        // expected caret offset is unambiguous. A click in the text moves the caret and does not
        // seek.
        between.setPosition(at("world") + 2);
        QTest::mouseClick(m_document->viewport(), Qt::LeftButton, {}, m_document->cursorRect(between).center());
        QCOMPARE(m_seeks.size(), 1);
        QCOMPARE(m_document->textCursor().position(), at("world") + 2);
    }

    // After an edit the owner sends the segments back. If they agree with what is shown, the
    // document must keep its text, or each keystroke would cost the caret and the undo history.
    // Word timings and end times are not displayed, so changing them is no reason to rebuild
    // either.
    void ownersEchoAndEndTimesDoNotRebuild()
    {
        show({segment(0, 2, "hello"), segment(2, 4, "world")});
        QCOMPARE(m_document->buildCount(), 1);
        placeCaret(at("hello", true));
        QTest::keyClicks(m_document, "!");
        QList<TranscriptSegment> echoed = m_segments;
        echoed[0].text = QStringLiteral("hello!");
        echoed[0].words.reset();
        echoed[1].end = 9;
        m_document->update(echoed, {}, std::nullopt, false);
        QCOMPARE(m_document->buildCount(), 1);
        QCOMPARE(m_document->textCursor().position(), at("hello!", true));
        QVERIFY(text().isUndoAvailable());

        // Text that differs from what is shown does force a second build. That clears the undo
        // history, but the caret returns to its place behind "hello!".
        echoed[1].text = QStringLiteral("changed elsewhere");
        m_document->update(echoed, {}, std::nullopt, false);
        QCOMPARE(m_document->buildCount(), 2);
        QVERIFY(!text().isUndoAvailable());
        QCOMPARE(m_document->textCursor().position(), at("hello!", true));
    }

    // Here the owner calls update() from within onEdit, while the keystroke is still being
    // handled. The document must already count the new text as its own by then, for each of the
    // two characters.
    void anOwnerEchoingInsideTheReportDoesNotRebuild()
    {
        show({segment(0, 2, "hello"), segment(2, 4, "world")});
        m_document->onEdit = [this](const QUuid &id, const std::optional<QString> &text, const std::optional<QString> &) {
            for (TranscriptSegment &s : m_segments)
                if (s.id == id && text)
                    s.text = *text;
            m_document->update(m_segments, {}, std::nullopt, false);
        };
        placeCaret(at("world", true));
        QTest::keyClicks(m_document, "!!");
        QCOMPARE(m_segments[1].text, QStringLiteral("world!!"));
        QCOMPARE(m_document->buildCount(), 1);
    }

    void markerSpansThePlayingSegment()
    {
        show({segment(0, 2, "hello", {}, QStringLiteral("hi")), segment(2, 4, "world", "A")});
        m_document->update(m_segments, {}, m_segments[0].id, true);
        // The range covers the text and its translation and stops where the next heading starts:
        // 11 characters for "0:00\thello\n" and 4 for "\thi\n" make it 0 to 15.
        QCOMPARE(m_document->marker(), (std::optional<std::pair<int, int>>{{0, at("\tA")}}));
        m_document->update(m_segments, {}, m_segments[1].id, true);
        // The heading is not part of the playing segment, so the marker starts at the time stamp
        // after it.
        QCOMPARE(m_document->marker()->first, at("0:02"));
        m_document->update(m_segments, {}, std::nullopt, true);
        QCOMPARE(m_document->marker(), std::nullopt);
        // A short document never scrolls.
        QCOMPARE(m_document->verticalScrollBar()->value(), 0);
    }

    // A long text is laid out in steps after it is built; what depends on its far parts must not wait for them.
    void aLongTextKeepsItsPlaceAndFollowsFarAtOnce()
    {
        // init() does not touch this override, so the end of the test clears it.
        qelo::design::Motion::setOverride(true);
        // Long enough that the part laid out first is under a hundredth of it.
        QList<TranscriptSegment> many;
        // Speakers change every five segments and rotate among three, so headings are spread
        // through the whole text.
        for (int i = 0; i < 3000; ++i)
            many << segment(i * 2, i * 2 + 2,
                            QStringLiteral("segment %1 says a few words about the plan and the budget, ").arg(i).repeated(2),
                            QStringLiteral("SPEAKER_%1").arg(i / 5 % 3));
        show(many);
        // Built and followed in one go: the playing segment sits in the middle of the view.
        m_document->update(many, {}, many[300].id, true);
        QCOMPARE(m_document->buildCount(), 1);
        const auto middleOfMarker = [this] {
            // rangeRect() is in document coordinates; subtracting the scroll value gives a
            // position in the viewport. The checks below allow 1 px for rounding.
            const QRectF lines = m_document->rangeRect(m_document->marker()->first, m_document->marker()->second);
            return int(std::lround(lines.center().y())) - m_document->verticalScrollBar()->value();
        };
        QVERIFY(std::abs(middleOfMarker() - m_document->viewport()->height() / 2) <= 1);

        // Built again for a new name: the view stays where it was.
        const int scroll = m_document->verticalScrollBar()->value();
        const int top = m_document->cursorForPosition(QPoint(0, 0)).position();
        // A changed map of names is enough to cause a rebuild, even with the same segments.
        m_document->update(many, {{"SPEAKER_01", "Ada"}}, many[300].id, true);
        QCOMPARE(m_document->buildCount(), 2);
        QCOMPARE(m_document->verticalScrollBar()->value(), scroll);
        QCOMPARE(text().findBlock(m_document->cursorForPosition(QPoint(0, 0)).position()).text(),
                 text().findBlock(top).text());

        // The rest is laid out from the event loop; then the scroll bar reaches the end of the whole text.
        QTRY_VERIFY(text().lastBlock().layout()->lineCount() > 0);
        // The scroll range is the document's height less one view. Finishing the layout must
        // extend that range without moving the view.
        const int end = int(std::lround(text().documentLayout()->documentSize().height()))
                        - m_document->viewport()->height();
        QTRY_VERIFY(std::abs(m_document->verticalScrollBar()->maximum() - end) <= 1);
        QCOMPARE(m_document->verticalScrollBar()->value(), scroll);
        qelo::design::Motion::setOverride(std::nullopt);
    }

    // The column is the view's width less 48 px, held between 120 and 760. For 500 that gives 452;
    // 150 would give 102 and is raised to 120; 1600 would give 1552 and is cut to 760.
    void columnWidthStaysWithinItsBounds_data()
    {
        QTest::addColumn<int>("viewWidth");
        QTest::addColumn<qreal>("column");
        QTest::newRow("narrow") << 150 << 120.0;
        QTest::newRow("middling") << 500 << 452.0;
        QTest::newRow("wide") << 1600 << 760.0;
    }
    void columnWidthStaysWithinItsBounds()
    {
        QFETCH(int, viewWidth);
        QFETCH(qreal, column);
        // A separate top-level document is used because the window's layout would set the width of
        // m_document.
        TranscriptDocument document;
        // Adds whatever the frame and scroll bar take from the widget, so that the viewport itself
        // gets the width under test.
        document.resize(viewWidth + (document.width() - document.viewport()->width()), 300);
        document.show();
        QVERIFY(QTest::qWaitForWindowExposed(&document));
        QCOMPARE(document.viewport()->width(), viewWidth);
        QCOMPARE(document.columnWidth(), column);
    }
};

// Widgets and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TestTranscriptDocument)
#include "tst_TranscriptDocument.moc"
