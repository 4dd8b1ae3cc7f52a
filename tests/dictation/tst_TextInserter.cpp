/*
 * Checks how TextInserter puts text on the clipboard, sends the paste keystroke and, if asked,
 * gives the user's content back after 0.45 s. Clipboard, keystroke and clock are fakes, so time
 * moves only when a test advances it and the returned future can be checked exactly before and
 * after the wait. The clipboard is compared as a whole, with its formats and marker, not just its
 * text.
 */
#include "dictation/Clock.h"
#include "dictation/TextInserter.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"

#include <QTest>

Q_DECLARE_METATYPE(qelo::dictation::InsertionOutcome)
Q_DECLARE_METATYPE(qelo::platform::ClipboardContent)

using namespace qelo;
using namespace qelo::dictation;
using platform::ClipboardContent;
using Method = app::InsertionMethod;

Q_DECLARE_METATYPE(qelo::app::InsertionMethod)

namespace {

// Two formats and no plain text, so an inserter that saved only text, or only the first format,
// would fail the comparison.
const ClipboardContent userImage{{{QStringLiteral("image/png"), QByteArrayLiteral("\x89PNG...")},
                                  {QStringLiteral("text/html"), QByteArrayLiteral("<b>QELO</b>")}}};

ClipboardContent pastedText(const QString &text, bool marked)
{
    ClipboardContent content = platform::plainText(text);
    // The hint asks clipboard managers that honour it to keep the text out of their history. It is
    // expected only when the text is to be taken off the clipboard again; text that stays carries
    // no marker.
    if (marked)
        content.formats.append({QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret")});
    return content;
}

struct Rig
{
    platform::FakeClipboard clipboard;
    platform::FakeInputSynthesizer input;
    ManualClock clock;
    // Declared last because it is built from the three members above.
    TextInserter inserter{clipboard, input, clock};
};

} // namespace

class tst_TextInserter : public QObject
{
    Q_OBJECT

private slots:
    void withoutRestoring_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Method>("method");
        QTest::addColumn<bool>("canSynthesize");
        QTest::addColumn<InsertionOutcome>("outcome");
        QTest::addColumn<ClipboardContent>("clipboard");

        // The outcome is the same as for a copy, but the user's image has to be left as it was.
        QTest::newRow("empty text touches nothing")
            << "" << Method::paste << true << InsertionOutcome::copied(false) << userImage;
        QTest::newRow("clipboard only: exactly the text, no marker")
            << "你好" << Method::clipboardOnly << true << InsertionOutcome::copied(false) << pastedText("你好", false);
        QTest::newRow("paste without input synthesis: copied, needs it")
            << "你好" << Method::paste << false << InsertionOutcome::copied(true) << pastedText("你好", false);
    }

    void withoutRestoring()
    {
        QFETCH(QString, text);
        QFETCH(Method, method);
        QFETCH(bool, canSynthesize);
        QFETCH(InsertionOutcome, outcome);
        QFETCH(ClipboardContent, clipboard);

        Rig rig;
        rig.clipboard.writeFromElsewhere(userImage);
        rig.input.setAvailable(canSynthesize);
        // Restoring is asked for in every row, yet none gives the old content back: without a
        // paste keystroke the copied text is all the user has.
        auto future = rig.inserter.insertText(text, method, true);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), outcome);
        QCOMPARE(rig.clipboard.content(), clipboard);
        QCOMPARE(rig.input.pasteCount(), 0);
        // Well past the 0.45 s wait, so a restore scheduled by mistake would show up.
        rig.clock.advance(1);
        QCOMPARE(rig.clipboard.content(), clipboard); // nothing is restored
    }

    void pasteWithoutRestoreReturnsAtOnce()
    {
        Rig rig;
        rig.clipboard.writeFromElsewhere(userImage);
        auto future = rig.inserter.insertText(QStringLiteral("你好"), Method::paste, false);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::pasted());
        QCOMPARE(rig.input.pasteCount(), 1);
        QCOMPARE(rig.clipboard.content(), pastedText("你好", false));
    }

    void restoresAfterTheWait_data()
    {
        QTest::addColumn<ClipboardContent>("user");
        QTest::newRow("an image with its HTML") << userImage;
        // Empty is a state to restore as well: the dictated text must not be left behind because
        // there was nothing to save.
        QTest::newRow("an empty clipboard") << ClipboardContent{};
    }

    void restoresAfterTheWait()
    {
        QFETCH(ClipboardContent, user);
        Rig rig;
        rig.clipboard.writeFromElsewhere(user);
        auto future = rig.inserter.insertText(QStringLiteral("你好"), Method::paste, true);
        QCOMPARE(rig.input.pasteCount(), 1);
        QCOMPARE(rig.clipboard.content(), pastedText("你好", true));
        // Just short of the wait: the text has to stay for the program that is still pasting it.
        // The next 0.01 makes 0.45 and triggers the restore.
        rig.clock.advance(0.44);
        QVERIFY(!future.isFinished());
        QCOMPARE(rig.clipboard.content(), pastedText("你好", true));
        rig.clock.advance(0.01);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::pasted());
        QCOMPARE(rig.clipboard.content(), user);
    }

    void aWriteWithinTheWaitIsKept()
    {
        Rig rig;
        rig.clipboard.writeFromElsewhere(userImage);
        auto future = rig.inserter.insertText(QStringLiteral("你好"), Method::paste, true);
        rig.clock.advance(0.2);
        // Another program takes the clipboard 0.2 s into the wait. At 0.45 s the future still
        // finishes, but the newer content stays and the saved image is dropped.
        rig.clipboard.writeFromElsewhere(platform::plainText(QStringLiteral("copied meanwhile")));
        rig.clock.advance(0.25);
        QVERIFY(future.isFinished());
        QCOMPARE(rig.clipboard.content(), platform::plainText(QStringLiteral("copied meanwhile")));
    }
};

// With everything faked no window system is needed, so a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_TextInserter)
#include "tst_TextInserter.moc"
