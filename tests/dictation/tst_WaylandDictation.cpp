// The dictated text on a Wayland desktop (a headless sway with XWayland): it goes onto the compositor's clipboard,
// where Wayland programs paste it from, and the user's clipboard comes back afterwards whoever owned it.
#include "dictation/Clock.h"
#include "dictation/TextInserter.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"

#include "DesktopHelper.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;

namespace {

// Runs a Wayland clipboard tool and answers what it printed. The event loop keeps running meanwhile: the program
// under test serves the clipboard's content from it.
std::optional<QByteArray> runTool(const QString &tool, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(tool, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    QSignalSpy finished(&process, &QProcess::finished);
    if (!finished.wait(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// What a Wayland program pastes for `type`; nothing when the clipboard has no such type.
std::optional<QByteArray> waylandPaste(const QString &type)
{
    return runTool(QStringLiteral("wl-paste"), {"--no-newline", "--type", type});
}

QStringList waylandTypes()
{
    return QString::fromUtf8(runTool(QStringLiteral("wl-paste"), {"--list-types"}).value_or(QByteArray()))
        .split(u'\n', Qt::SkipEmptyParts);
}

void waylandCopy(const QString &type, const QByteArray &data)
{
    // wl-copy stays in the background serving the content until someone else takes the clipboard.
    QVERIFY(runTool(QStringLiteral("wl-copy"), {"--type", type}, data));
}

QByteArray redSquarePng()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The text inserter as the program has it on this desktop, with a paste keystroke that is only counted.
struct Insertion
{
    explicit Insertion(std::unique_ptr<platform::Clipboard> clipboard, bool canType = true)
        : clipboard(std::move(clipboard))
    {
        input.setKeystrokeServer(platform::DisplayServer::wayland);
        input.setAvailable(canType);
    }

    std::unique_ptr<platform::Clipboard> clipboard;
    platform::FakeInputSynthesizer input;
    ManualClock clock;
    TextInserter inserter{*clipboard, input, clock};
};

} // namespace

class tst_WaylandDictation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"), "runs inside a Wayland desktop");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void theClipboardIsTheCompositors()
    {
        auto clipboard = platform::createSystemClipboard();
        QCOMPARE(clipboard->displayServer(), platform::DisplayServer::wayland);
        QVERIFY(clipboard->reachesEveryWindow());
        // Qt's own clipboard on this desktop is XWayland's, which Wayland programs do not read.
        QVERIFY(!platform::createApplicationClipboard()->reachesEveryWindow());
    }

    // The user's content as a Wayland program or an X program left it; the paste goes to a Wayland window.
    void theTextIsPastedAndTheUsersClipboardComesBack_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("text from a Wayland program") << "wayland" << "text/plain;charset=utf-8" << QByteArray("早安 QELO");
        QTest::newRow("image from a Wayland program") << "wayland" << "image/png" << redSquarePng();
        QTest::newRow("image, HTML and text from an X program") << "x11" << "text/html" << QByteArray("<b>QELO</b>");
        QTest::newRow("an empty clipboard") << "nobody" << QString() << QByteArray();
    }
    void theTextIsPastedAndTheUsersClipboardComesBack()
    {
        QFETCH(QString, owner);
        QFETCH(QString, type);
        QFETCH(QByteArray, data);

        std::unique_ptr<Helper> xOwner;
        if (owner == u"wayland") {
            waylandCopy(type, data);
        } else if (owner == u"x11") {
            // sway passes an X program's clipboard on to Wayland programs while an X window has the focus.
            xOwner = std::make_unique<Helper>(QStringLiteral("clipboard-window"));
            QVERIFY(xOwner->waitFor(QStringLiteral("owned")));
        } else {
            QVERIFY(runTool(QStringLiteral("wl-copy"), {"--clear"}));
        }
        if (!type.isEmpty())
            QTRY_COMPARE(waylandPaste(type), std::optional(data));
        const QStringList typesBefore = waylandTypes();

        Insertion insertion(platform::createSystemClipboard());
        platform::FakeInputSynthesizer &input = insertion.input;
        auto future = insertion.inserter.insertText(QStringLiteral("你好 world"), app::InsertionMethod::paste, true);

        // Ctrl+V is sent once the text is on the clipboard, and a Wayland window pastes the text.
        QTRY_COMPARE(input.pasteCount(), 1);
        QCOMPARE(waylandPaste(QStringLiteral("text/plain;charset=utf-8")), std::optional(QStringLiteral("你好 world").toUtf8()));
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional(QStringLiteral("你好 world").toUtf8()));
        QVERIFY(!future.isFinished());

        insertion.clock.advance(clipboardRestoreDelay);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::pasted());
        xOwner.reset(); // the content that came back is the program's own copy
        if (type.isEmpty()) {
            QTRY_COMPARE(waylandTypes(), QStringList());
            return;
        }
        QCOMPARE(waylandPaste(type), std::optional(data));
        // Every type comes back, each once; the one Qt makes up for its own programs is made again from the
        // image's real types by a Qt program that pastes.
        QStringList expectedTypes = typesBefore;
        expectedTypes.removeDuplicates();
        expectedTypes.removeAll(QStringLiteral("application/x-qt-image"));
        QCOMPARE(waylandTypes(), expectedTypes);
        if (owner == u"x11") {
            const QImage image = QImage::fromData(waylandPaste(QStringLiteral("image/png")).value_or(QByteArray()), "PNG");
            QCOMPARE(image.size(), QSize(4, 4));
            QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
        }
    }

    void aCopyWithinTheWaitIsKept()
    {
        waylandCopy(QStringLiteral("text/plain"), "before");
        Insertion insertion(platform::createSystemClipboard());
        auto future = insertion.inserter.insertText(QStringLiteral("你好"), app::InsertionMethod::paste, true);
        QTRY_COMPARE(insertion.input.pasteCount(), 1);

        waylandCopy(QStringLiteral("text/plain"), "copied meanwhile");
        QTRY_COMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional(QByteArray("copied meanwhile")));
        // The compositor tells the program that its content was replaced.
        QTRY_VERIFY(!insertion.clipboard->holds(1));
        insertion.clock.advance(clipboardRestoreDelay);
        QVERIFY(future.isFinished());
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional(QByteArray("copied meanwhile")));
    }

    void aCopyOnlyDictationStaysOnTheClipboardWaylandWindowsRead()
    {
        waylandCopy(QStringLiteral("text/plain"), "before");
        Insertion insertion(platform::createSystemClipboard(), false);
        auto future = insertion.inserter.insertText(QStringLiteral("只複製"), app::InsertionMethod::paste, true);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::copied(true, true));
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional(QStringLiteral("只複製").toUtf8()));
        insertion.clock.advance(clipboardRestoreDelay);
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional(QStringLiteral("只複製").toUtf8()));
        QCOMPARE(insertion.input.pasteCount(), 0);
    }

    void withoutTheCompositorsClipboardTheCopyIsNotCalledCopied()
    {
        // Qt's clipboard here is XWayland's: a Wayland window would paste whatever was there before.
        Insertion insertion(platform::createApplicationClipboard(), false);
        auto future = insertion.inserter.insertText(QStringLiteral("只到 X"), app::InsertionMethod::paste, true);
        QVERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::copied(true, false));
    }
};

QTEST_MAIN(tst_WaylandDictation)
#include "tst_WaylandDictation.moc"
