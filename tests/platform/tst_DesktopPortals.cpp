/*
 * Runs the shortcut and typing portal clients against a PortalBus, which plays the desktop and
 * keeps the calls it receives as event lines. A test that needs a portal starts its own with
 * arguments that shape the desktop, hands the bus connection to the client and waits for the
 * client's state to change before it compares event lines. Through control() the test makes the
 * desktop press the shortcut, vanish or close its sessions. Bus answers come in real time and are
 * awaited with the QTRY macros, while the delays of dictation and pasting pass on a clock the test
 * moves by hand.
 */
#include "DictationRig.h"
#include "PortalBus.h"

#include "dictation/TextInserter.h"
#include "platform/PortalInputSynthesizer.h"
#include "platform/ShortcutPortal.h"

#include <QSignalSpy>
#include <QTest>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;

Q_DECLARE_METATYPE(qelo::app::DictationMode)

namespace {

// Keysyms, the key numbers that appear in the portal's event lines.
constexpr auto controlLeft = 65507;
constexpr auto letterV = 118;

// Builds the event line expected for one key change, 1 for down and 0 for up: keyLine(controlLeft,
// false) gives "key 65507 0".
QString keyLine(int keysym, bool down)
{
    return QStringLiteral("key %1 %2").arg(keysym).arg(down ? 1 : 0);
}

// Keeps the key events in their order and drops the rest, such as session and consent lines. A
// line is kept whole, so anything the portal appended after the key state still takes part in a
// comparison.
QStringList keyLines(const QStringList &events)
{
    QStringList keys;
    for (const QString &line : events) {
        if (line.startsWith(u"key "))
            keys.append(line);
    }
    return keys;
}

// A consent store that lives as long as the test.
struct Tokens
{
    QString token;
    // Both functions capture this object, so it must outlive the synthesizer that holds them; the
    // tests declare it first for that reason. A token saved by one synthesizer is what the next
    // one reads.
    platform::PortalInputSynthesizer::TokenStore store()
    {
        return {[this] { return token; }, [this](const QString &next) { token = next; }};
    }
};

} // namespace

class tst_DesktopPortals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The session is a Wayland one whose XWayland is the test's X server: its clipboard is the compositor's.
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        // Stops the run early if the variable did not take effect, since the clipboard tests below
        // depend on this answer.
        QCOMPARE(platform::clipboardDisplayServer(), platform::DisplayServer::wayland);
    }

    void triggerOffered_data()
    {
        QTest::addColumn<quint16>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("trigger");
        using namespace app::ModifierFlag;
        // The modifiers are written in a fixed order before the key, and a letter comes out in
        // lower case.
        QTest::newRow("Ctrl+Alt+D") << quint16(2) << (control | option) << "CTRL+ALT+d";
        QTest::newRow("Super+Space") << quint16(49) << command << "LOGO+space";
        QTest::newRow("Shift+F5") << quint16(96) << shift << "SHIFT+F5";
        // An empty trigger stands for no trigger at all, as value_or below turns a missing value
        // into an empty string.
        QTest::newRow("a key the form cannot name") << quint16(50) << control << "";
    }

    void triggerOffered()
    {
        QFETCH(quint16, keyCode);
        QFETCH(quint64, modifiers);
        QFETCH(QString, trigger);
        QCOMPARE(platform::portalTrigger(app::Hotkey::combo(keyCode, modifiers)).value_or(QString()), trigger);
        // A modifier key alone has no trigger form, whichever row is running.
        QVERIFY(!platform::portalTrigger(app::Hotkey::modifier(app::ModifierKey::rightOption)));
    }

    void shortcutDrivesDictation_data()
    {
        QTest::addColumn<app::DictationMode>("mode");
        QTest::addColumn<QString>("script"); // A activated, D deactivated, +s seconds passing
        QTest::addColumn<Kind>("outcome");

        using enum app::DictationMode;
        // Under hold, the length of the press decides: a release after 0.5 s transcribes, while
        // one after 0.1 s throws the recording away.
        QTest::newRow("hold: released after 0.5 s transcribes") << holdToTalk << "A +0.5 D" << Kind::done;
        QTest::newRow("hold: a tap cancels") << holdToTalk << "A +0.1 D" << Kind::idle;
        QTest::newRow("toggle: the release keeps recording") << toggle << "A +2 D" << Kind::recording;
        // The first release at 0.1 s is ignored, the activation at 2.1 s stops the recording, and
        // the last release changes nothing.
        QTest::newRow("toggle: the second activation stops") << toggle << "A +0.1 D +2 A +0.1 D" << Kind::done;
        // With both modes on, a release at 0.2 s counts as a toggle press and one at 0.5 s as the
        // end of a hold, so the limit lies between the two.
        QTest::newRow("both: a short press records hands-free") << both << "A +0.2 D" << Kind::recording;
        QTest::newRow("both: a long hold stops on release") << both << "A +0.5 D" << Kind::done;
    }

    void shortcutDrivesDictation()
    {
        QFETCH(app::DictationMode, mode);
        QFETCH(QString, script);
        QFETCH(Kind, outcome);

        PortalBus portal;
        // start() returns a description of the problem, empty on success. QFAIL also returns from
        // the test function, so nothing below runs without a portal.
        if (const QString problem = portal.start({QStringLiteral("--trigger"), QStringLiteral("Ctrl+Alt+D")});
            !problem.isEmpty())
            QFAIL(qPrintable(problem));
        DictationRig rig(mode, true, std::make_unique<platform::ShortcutPortal>(portal.bus()));
        // Binding takes several messages over the bus, so the tap appears some time after the rig
        // is built.
        QTRY_VERIFY(rig.controller->hotkeys().hasTap());
        // The client offers Ctrl+Alt+Space, but this desktop was told to answer with Ctrl+Alt+D.
        // The description must be the desktop's answer and not the offer, because the desktop has
        // the last word on the key.
        QVERIFY(portal.events.lines.contains(QStringLiteral("bind dictation CTRL+ALT+space")));
        QCOMPARE(rig.controller->hotkeyRoad(), platform::HotkeyRoad::portal);
        QCOMPARE(rig.controller->hotkeys().portal()->triggerDescription(), QStringLiteral("Ctrl+Alt+D"));

        // For "A +0.5 D" the loop presses, moves the clock by 0.5 s without any real waiting, then
        // releases.
        for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
            if (step.startsWith(u'+')) {
                rig.clock->advance(step.mid(1).toDouble());
                continue;
            }
            const bool activate = step == u"A";
            // Waiting after each signal keeps the script in step: if the clock moved before a
            // press had arrived, the measured hold would be too short and a row could end in the
            // wrong outcome.
            portal.control(activate ? QStringLiteral("Activate") : QStringLiteral("Deactivate"),
                           {QStringLiteral("dictation")});
            // Each signal has arrived once the hotkey manager holds the key as the signal says.
            QTRY_COMPARE(rig.controller->hotkeys().isDown(), activate);
        }
        // Transcription finishes after the release has been handled, so the final phase is awaited
        // as well.
        QTRY_COMPARE(rig.kind(), outcome);
        if (outcome == Kind::done)
            QCOMPARE(rig.clipboard->content(), platform::plainText(QStringLiteral("你好")));
    }

    void desktopDialog_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("offered");
        QTest::newRow("version 2 has the dialog") << "2" << true;
        QTest::newRow("version 1 has none") << "1" << false;
    }

    void desktopDialog()
    {
        QFETCH(QString, version);
        QFETCH(bool, offered);

        PortalBus portal;
        if (const QString problem = portal.start({QStringLiteral("--shortcuts-version"), version}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        platform::ShortcutPortal shortcuts(portal.bus());
        using namespace app::ModifierFlag;
        shortcuts.bind(app::Hotkey::combo(2, control | option));
        QTRY_VERIFY(shortcuts.isBound());
        QVERIFY(portal.events.lines.contains(QStringLiteral("bind dictation CTRL+ALT+d")));
        // No --trigger was given here, so the desktop describes the shortcut by the trigger it was
        // offered.
        QCOMPARE(shortcuts.triggerDescription(), QStringLiteral("CTRL+ALT+d"));
        QCOMPARE(shortcuts.canConfigure(), offered);
        // Called for both versions on purpose: without a dialog the call must send nothing to the
        // portal.
        shortcuts.configure();
        // An expected event can be waited for, but a missing one can only be watched for, here
        // during 300 ms.
        if (offered)
            QVERIFY(portal.events.waitFor(QStringLiteral("configure")));
        else
            QVERIFY(!portal.events.waitFor(QStringLiteral("configure"), 300));
    }

    void hotkeyFallsBackToTheCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("after"); // what happens once bound: "", "Vanish", "CloseSessions"
        QTest::newRow("no shortcuts portal") << QStringList{QStringLiteral("--no-shortcuts")} << "";
        QTest::newRow("the portal vanishes") << QStringList{} << "Vanish";
    }

    void hotkeyFallsBackToTheCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, after);

        PortalBus portal;
        if (const QString problem = portal.start(arguments); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        DictationRig rig(app::DictationMode::toggle, true, std::make_unique<platform::ShortcutPortal>(portal.bus()));
        // The two kinds of row need different waits. With no shortcuts portal the tap must stay
        // away for the whole 500 ms; otherwise it must first appear, so that its loss is a real
        // change and not just the starting state.
        if (after.isEmpty()) {
            QVERIFY(!QTest::qWaitFor([&] { return rig.controller->hotkeys().hasTap(); }, 500));
        } else {
            QTRY_VERIFY(rig.controller->hotkeys().hasTap());
            portal.control(after);
            QTRY_VERIFY(!rig.controller->hotkeys().hasTap());
        }
        QCOMPARE(rig.controller->hotkeyRoad(), platform::HotkeyRoad::commandOnly);
        QVERIFY(rig.controller->hotkeys().lastError());
        // The command line still drives dictation.
        rig.controller->runCommand(DictationController::Command::toggle);
        QCOMPARE(rig.kind(), Kind::recording);
        // The start command while already recording must leave the recording running; after it,
        // stop ends the recording and its text is produced.
        rig.clock->advance(1);
        rig.controller->runCommand(DictationController::Command::start);
        QCOMPARE(rig.kind(), Kind::recording);
        rig.controller->runCommand(DictationController::Command::stop);
        QTRY_COMPARE(rig.kind(), Kind::done);
    }

    // The desktop ending the session (a restarted portal backend) loses the hotkey until a new session is bound.
    void aClosedShortcutSessionIsBoundAgain()
    {
        PortalBus portal;
        if (const QString problem = portal.start({}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        DictationRig rig(app::DictationMode::toggle, true, std::make_unique<platform::ShortcutPortal>(portal.bus()));
        QTRY_VERIFY(rig.controller->hotkeys().hasTap());
        // The spy is made after the first bind, so it records just the loss and the return of the
        // tap.
        QSignalSpy tap(&rig.controller->hotkeys(), &HotkeyManager::hasTapChanged);
        portal.control(QStringLiteral("CloseSessions"));
        // Two signals, false then true, show that the loss was reported before the new bind.
        // Checking hasTap() alone could miss the short gap between them.
        QTRY_COMPARE(tap.size(), 2);
        QCOMPARE(tap.at(0).first().toBool(), false);
        QCOMPARE(tap.at(1).first().toBool(), true);
        // One bind from the start and one for the new session, both with the same trigger.
        QCOMPARE(portal.events.lines.count(QStringLiteral("bind dictation CTRL+ALT+space")), 2);
        // The new session's activations arrive.
        portal.control(QStringLiteral("Activate"), {QStringLiteral("dictation")});
        QTRY_COMPARE(rig.kind(), Kind::recording);
    }

    void pasteFollowsTheClipboard()
    {
        PortalBus portal;
        if (const QString problem = portal.start({}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), portal.bus());
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());
        QVERIFY(portal.events.lines.contains(QStringLiteral("select types=1 persist=2")));

        auto clipboard = platform::createSystemClipboard();
        const platform::ClipboardContent before = platform::plainText(QStringLiteral("the user's own text"));
        // The user's text goes in before the inserter is used, so that there is something to put
        // back after the paste.
        clipboard->write(before);
        ManualClock clock;
        TextInserter inserter(*clipboard, input, clock);
        QFuture<InsertionOutcome> outcome =
            inserter.insertText(QStringLiteral("你好世界"), app::InsertionMethod::paste, true);
        // The release of Control is the last of the four key events, so once it is there the whole
        // sequence can be compared.
        QVERIFY(portal.events.waitFor(keyLine(controlLeft, false)));
        // The portal notes the clipboard's text with the press of V. This proves that the dictated
        // text was in place before the key that pastes it, which the order of the key events alone
        // would not show.
        QCOMPARE(keyLines(portal.events.lines),
                 (QStringList{keyLine(controlLeft, true), keyLine(letterV, true) + QStringLiteral(" clipboard=你好世界"),
                              keyLine(letterV, false), keyLine(controlLeft, false)}));
        // The keys are done, but the insertion stays open until the restore delay has passed on
        // the manual clock. Restoring sooner could give the receiving window the old text.
        QVERIFY(!outcome.isFinished());
        clock.advance(clipboardRestoreDelay);
        QTRY_VERIFY(outcome.isFinished());
        QCOMPARE(outcome.result(), InsertionOutcome::pasted());
        QCOMPARE(clipboard->snapshot().result().formats.value(0), before.formats.value(0));
    }

    void consentIsAskedOnce()
    {
        PortalBus portal;
        if (const QString problem = portal.start({}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        Tokens tokens;
        // The synthesizer is destroyed at the end of each round while the tokens stay. The first
        // round asks for consent and saves a token, and the second hands that token back, which
        // gives one "consent" line and one "restored" line.
        for (int run = 0; run < 2; ++run) {
            platform::PortalInputSynthesizer input(tokens.store(), portal.bus());
            input.start();
            QTRY_VERIFY(input.canSynthesizeInput());
        }
        QCOMPARE(portal.events.lines.count(QStringLiteral("consent")), 1);
        QCOMPARE(portal.events.lines.count(QStringLiteral("restored")), 1);
    }

    void typingFallsBackToCopying_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("after"); // what happens once granted
        // In the first two rows typing is never granted; in the last two it is granted and then
        // lost.
        QTest::newRow("no remote desktop portal") << QStringList{QStringLiteral("--no-remote-desktop")} << "";
        QTest::newRow("the user refuses") << QStringList{QStringLiteral("--refuse-typing")} << "";
        QTest::newRow("the portal vanishes") << QStringList{} << "Vanish";
        QTest::newRow("the desktop closes the session") << QStringList{} << "CloseSessions";
    }

    void typingFallsBackToCopying()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, after);

        PortalBus portal;
        if (const QString problem = portal.start(arguments); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), portal.bus());
        input.start();
        // A synthesizer that is still starting cannot type either, so a refusal counts once
        // starting is over. Checking canSynthesizeInput() at once would pass before the portal had
        // answered.
        if (after.isEmpty()) {
            QTRY_VERIFY(!input.isStarting());
        } else {
            QTRY_VERIFY(input.canSynthesizeInput());
            portal.control(after);
            QTRY_VERIFY(!input.canSynthesizeInput());
        }
        QVERIFY(!input.canSynthesizeInput());

        // The text takes the copy-only road, with the outcome that has the capsule say so.
        ManualClock clock;
        auto clipboard = platform::createSystemClipboard();
        TextInserter inserter(*clipboard, input, clock);
        QFuture<InsertionOutcome> outcome = inserter.insertText(QStringLiteral("你好"), app::InsertionMethod::paste, true);
        // The clock is not moved here: a text that is only copied has no restore delay to wait
        // for.
        QTRY_VERIFY(outcome.isFinished());
        QCOMPARE(outcome.result().kind, InsertionOutcome::Kind::copied);
        QVERIFY(outcome.result().needsAccessibility);
        // The dictated text stays in the clipboard, where the user can paste it by hand.
        QCOMPARE(clipboard->snapshot().result().formats.value(0), platform::plainText(QStringLiteral("你好")).formats.value(0));
        QVERIFY(!portal.events.waitFor(keyLine(controlLeft, true), 300));
    }
};

QTEST_MAIN(tst_DesktopPortals)
#include "tst_DesktopPortals.moc"
