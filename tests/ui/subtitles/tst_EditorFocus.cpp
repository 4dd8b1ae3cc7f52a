/*
 * Checks how keyboard focus in the editor steers three decisions: which cue becomes selected,
 * whether a key goes to the focused field or to a cue command, and where a split falls in the
 * text. Focus values are built from a field kind and, for cue fields, the cue's id, so the tests
 * use fresh ids to tell cues apart. An empty optional stands for no focus, no selection change or
 * no usable cursor, depending on the function.
 */
#include "ui/subtitles/EditorFocus.h"

#include <QTest>

using namespace qelo::ui::subtitles;

class tst_EditorFocus : public QObject
{
    Q_OBJECT

private slots:
    void focusRule()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        QVERIFY(EditorFocus::text(a) == EditorFocus::text(a));
        QVERIFY(!(EditorFocus::text(a) == EditorFocus::text(b)));
        QVERIFY(!(EditorFocus::text(a) == EditorFocus::translation(a)));
        // Equal focus values need equal hashes, or lookups in a QHash or QSet keyed by focus would
        // miss.
        QCOMPARE(qHash(EditorFocus::start(a)), qHash(EditorFocus::start(a)));
        // Focus in a field of another cue moves the selection to that cue. Nullopt in the checks
        // below means the selection stays as it is: the cue is already selected, or the focus
        // belongs to no cue.
        QCOMPARE(selectionForFocus(EditorFocus::start(b), a), std::optional(b));
        QCOMPARE(selectionForFocus(EditorFocus::text(a), a), std::nullopt);
        QCOMPARE(selectionForFocus(EditorFocus::title(), a), std::nullopt);
        QCOMPARE(selectionForFocus(EditorFocus::find(), std::nullopt), std::nullopt);
        QCOMPARE(selectionForFocus(std::nullopt, a), std::nullopt);
    }

    void keysForFields_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("reachesField");
        // Key and modifiers are cast to int because the value streamed into a row must have
        // exactly the column's type.
        QTest::newRow("space types") << int(Qt::Key_Space) << 0 << true;
        QTest::newRow("arrows move the caret") << int(Qt::Key_Left) << 0 << true;
        QTest::newRow("undo edits the text") << int(Qt::Key_Z) << int(Qt::ControlModifier) << true;
        QTest::newRow("redo edits the text") << int(Qt::Key_Z) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Backspace deletes in the field") << int(Qt::Key_Backspace) << int(Qt::ControlModifier) << true;
        QTest::newRow("split acts on cues") << int(Qt::Key_K) << int(Qt::ControlModifier) << false;
        QTest::newRow("add acts on cues") << int(Qt::Key_I) << int(Qt::ControlModifier) << false;
        QTest::newRow("merge acts on cues") << int(Qt::Key_J) << int(Qt::ControlModifier) << false;
        QTest::newRow("start acts on cues") << int(Qt::Key_BracketLeft) << int(Qt::ControlModifier) << false;
        QTest::newRow("find acts everywhere") << int(Qt::Key_F) << int(Qt::ControlModifier) << false;
    }

    void keysForFields()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, reachesField);
        QCOMPARE(keyReachesField(key, Qt::KeyboardModifiers(modifiers), true), reachesField);
        // Each key is tried again with the last argument false, and then none of them is kept for
        // a field, not even a plain space.
        QCOMPARE(keyReachesField(key, Qt::KeyboardModifiers(modifiers), false), false);
    }

    void splitCursors()
    {
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        // The cursor counts only when the original text of the very cue being split has focus and
        // the fourth argument's flag before it is true. Each check below breaks one of these
        // conditions.
        QCOMPARE(splitCursor(EditorFocus::text(a), a, true, 3), std::optional<qsizetype>(3));
        QCOMPARE(splitCursor(EditorFocus::text(b), a, true, 3), std::nullopt);
        QCOMPARE(splitCursor(EditorFocus::translation(a), a, true, 3), std::nullopt);
        QCOMPARE(splitCursor(std::nullopt, a, true, 3), std::nullopt);
        QCOMPARE(splitCursor(EditorFocus::text(a), a, false, 3), std::nullopt);
        QCOMPARE(textCursorOffset(QStringLiteral("ab"), QStringLiteral("ab"), 1), std::optional<qsizetype>(1));
        // Characters, not code units: an emoji and a combining mark count once each.
        const QString text = QStringLiteral("😀e\u0301x");
        // The emoji takes two code units, e and its combining mark one each, so position 4 lies
        // after two whole characters.
        QCOMPARE(textCursorOffset(text, text, 4), std::optional<qsizetype>(2));
        // A text that differs from the first one, or a position past its end, gives no offset
        // rather than a clamped one.
        QCOMPARE(textCursorOffset(text, QStringLiteral("other"), 1), std::nullopt);
        QCOMPARE(textCursorOffset(text, text, 99), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_EditorFocus)
#include "tst_EditorFocus.moc"
