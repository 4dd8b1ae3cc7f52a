// The program's portal clients against the real xdg-desktop-portal service, with the test backend as the desktop.
#include "DictationRig.h"
#include "RealPortal.h"

#include "dictation/TextInserter.h"
#include "platform/PortalClipboard.h"
#include "platform/PortalInputSynthesizer.h"
#include "platform/ShortcutPortal.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace qelo;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;
using Kind = DictationController::Phase::Kind;

Q_DECLARE_METATYPE(qelo::app::DictationMode)

namespace {

constexpr int controlLeft = 65507;
constexpr int letterV = 118;

QString keyLine(int keysym, bool down)
{
    return QStringLiteral("key %1 %2").arg(keysym).arg(down ? 1 : 0);
}

const QStringList onePaste = {keyLine(controlLeft, true), keyLine(letterV, true), keyLine(letterV, false),
                              keyLine(controlLeft, false)};

struct Tokens
{
    QString token;
    platform::PortalInputSynthesizer::TokenStore store()
    {
        return {[this] { return token; }, [this](const QString &next) { token = next; }};
    }
};

// Counts what the portal clients log, to tell a line said once from a line said at every retry.
QStringList portalLog;
QtMessageHandler previousHandler = nullptr;
void notePortalLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArrayView(context.category).startsWith("qelo.portal"))
        portalLog.append(message);
    previousHandler(type, context, message);
}

} // namespace

class tst_RealPortal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The session is a Wayland one; the program's menu entry name is its application id.
        qputenv("WAYLAND_DISPLAY", "wayland-test");
        QGuiApplication::setDesktopFileName(QStringLiteral("qelo"));
        previousHandler = qInstallMessageHandler(notePortalLog);
    }

    // The program itself, started from a terminal (no desktop-made scope gives it an id), registers as qelo
    // before any portal call and gets its shortcut session; with no menu entry installed it writes one. Qt's
    // portal theme reads the desktop's settings while the application is made: a registration after that is
    // refused, as the service then knows the connection as one without an id.
    void theProgramGetsItsShortcutSession()
    {
        RealPortal portal;
        if (const QString problem = portal.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("QELO"))));
        QProcessEnvironment environment = portal.environment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("HF_ENDPOINT"), QStringLiteral("http://127.0.0.1:1"));
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-test"));
        QDir().mkpath(portal.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/QELO"));
        QFile settings(portal.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/QELO/QELO.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasCompletedOnboarding": true})");
        settings.close();

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QELO_BINARY), {});
        const auto stop = qScopeGuard([&] {
            program.terminate();
            if (!program.waitForFinished(20000))
                program.kill();
        });
        // The default hotkey, a lone modifier, cannot be offered: a combination the desktop can bind is. (The limit
        // is a start of the program on a machine with every core busy several times over.)
        QVERIFY(portal.events.waitFor(QStringLiteral("bind qelo dictation CTRL+ALT+space"), 120000));
        QVERIFY(portal.events.lines.contains(QStringLiteral("shortcuts qelo")));
        QVERIFY2(portal.events.lines.contains(QStringLiteral("settings")), "Qt's portal theme read no settings");
        QVERIFY(QFile::exists(portal.dataHome() + QStringLiteral("/applications/qelo.desktop")));
        // One consent dialog at a time: the typing session is asked for once the shortcut has its answer.
        QVERIFY(portal.events.waitFor(QStringLiteral("consent"), 30000));
        QVERIFY(portal.events.lines.indexOf(QStringLiteral("consent"))
                > portal.events.lines.indexOf(QStringLiteral("bind qelo dictation CTRL+ALT+space")));
    }

    void shortcutDrivesDictation_data()
    {
        QTest::addColumn<app::DictationMode>("mode");
        QTest::addColumn<QString>("script"); // A activated, D deactivated, +s seconds passing
        QTest::addColumn<Kind>("outcome");

        using enum app::DictationMode;
        QTest::newRow("hold: released after 0.5 s transcribes") << holdToTalk << "A +0.5 D" << Kind::done;
        QTest::newRow("hold: a tap cancels") << holdToTalk << "A +0.1 D" << Kind::idle;
        QTest::newRow("toggle: the release keeps recording") << toggle << "A +2 D" << Kind::recording;
        QTest::newRow("toggle: the second activation stops") << toggle << "A +0.1 D +2 A +0.1 D" << Kind::done;
        QTest::newRow("both: a short press records hands-free") << both << "A +0.2 D" << Kind::recording;
        QTest::newRow("both: a long hold stops on release") << both << "A +0.5 D" << Kind::done;
    }

    void shortcutDrivesDictation()
    {
        QFETCH(app::DictationMode, mode);
        QFETCH(QString, script);
        QFETCH(Kind, outcome);

        RealPortal portal;
        if (const QString problem = portal.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        QCOMPARE(portal.registerApplication(bus, QStringLiteral("qelo")), QString());
        DictationRig rig(mode, true, std::make_unique<platform::ShortcutPortal>(bus));
        QTRY_VERIFY(rig.controller->hotkeys().hasTap());
        QCOMPARE(rig.controller->hotkeyRoad(), platform::HotkeyRoad::portal);

        for (const QString &step : script.split(u' ', Qt::SkipEmptyParts)) {
            if (step.startsWith(u'+')) {
                rig.clock->advance(step.mid(1).toDouble());
                continue;
            }
            const bool activate = step == u"A";
            portal.control(activate ? QStringLiteral("Activate") : QStringLiteral("Deactivate"),
                           {QStringLiteral("dictation")});
            QTRY_COMPARE(rig.controller->hotkeys().isDown(), activate);
        }
        QTRY_COMPARE(rig.kind(), outcome);
    }

    // The service refuses a shortcut session to a connection with no application id.
    void anUnregisteredProgramGetsNoShortcut()
    {
        RealPortal portal;
        if (const QString problem = portal.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        platform::ShortcutPortal shortcuts(portal.connect());
        shortcuts.bind(app::Hotkey::combo(2, app::ModifierFlag::control | app::ModifierFlag::option));
        QTRY_VERIFY(!shortcuts.isBinding());
        QVERIFY(!shortcuts.isBound());
        QVERIFY(portal.events.startingWith(QStringLiteral("shortcuts")).isEmpty());
    }

    // A desktop that cannot bind the offered trigger leaves the shortcut without a key: that is no working
    // hotkey, and the desktop's own dialog is where the user gives it one.
    void aShortcutWithoutAKeyIsNoHotkey()
    {
        RealPortal portal;
        if (const QString problem = portal.start({QStringLiteral("--no-trigger")}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        QCOMPARE(portal.registerApplication(bus, QStringLiteral("qelo")), QString());
        DictationRig rig(app::DictationMode::both, true, std::make_unique<platform::ShortcutPortal>(bus));
        QTRY_VERIFY(rig.controller->hotkeys().portal()->isBound());
        QTRY_COMPARE(rig.controller->hotkeyRoad(), platform::HotkeyRoad::portalWithoutKey);
        rig.controller->retryDesktopAccess();
        QVERIFY(portal.events.waitFor(QStringLiteral("configure")));
    }

    // No portal at start: noticed once, and the shortcut is bound when the service appears.
    void aMissingPortalIsNoticedOnce()
    {
        RealPortal portal;
        if (const QString problem = portal.start({}, false); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        portalLog.clear();
        QDBusConnection bus = portal.connect();
        DictationRig rig(app::DictationMode::both, true, std::make_unique<platform::ShortcutPortal>(bus));
        QTRY_VERIFY(!portalLog.isEmpty());
        // Several of the controller's old retry periods pass.
        rig.clock->advance(10);
        QTest::qWait(300);
        QCOMPARE(portalLog.size(), 1);
        QCOMPARE(rig.controller->hotkeyRoad(), platform::HotkeyRoad::commandOnly);

        // The program registers itself with a service that starts later.
        portal.writeMenuEntry(QStringLiteral("qelo"));
        QCOMPARE(portal.startService(), QString());
        QTRY_VERIFY(rig.controller->hotkeys().hasTap());
        QVERIFY(portal.events.lines.contains(QStringLiteral("shortcuts qelo")));
    }

    // The real service hands calls to its backend from worker threads: keys sent without waiting arrive out
    // of order and one stays held. Over many pastes, every key goes down and up in order and none stays held.
    void keysArriveInOrderAndAreReleased()
    {
        RealPortal portal;
        if (const QString problem = portal.start({QStringLiteral("--no-clipboard")}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), portal.connect());
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());

        constexpr int pastes = 40;
        for (int paste = 0; paste < pastes; ++paste)
            input.postPaste(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(portal.events.startingWith(QStringLiteral("key ")).size(), pastes * 4, 20000);
        QStringList expected;
        for (int paste = 0; paste < pastes; ++paste)
            expected += onePaste;
        QCOMPARE(portal.events.startingWith(QStringLiteral("key ")), expected);
        QCOMPARE(portal.control(QStringLiteral("Held")).arguments().value(0).toStringList(), QStringList());
    }

    // A session that dies in the middle of a paste: what was pressed is released, and the next paste works
    // through a new session.
    void aFailedPasteLeavesNoKeyHeld()
    {
        RealPortal portal;
        if (const QString problem = portal.start({QStringLiteral("--no-clipboard")}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        Tokens tokens;
        QDBusConnection bus = portal.connect();
        QCOMPARE(portal.registerApplication(bus, QStringLiteral("qelo")), QString());
        platform::PortalInputSynthesizer input(tokens.store(), bus);
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());
        for (int paste = 0; paste < 20; ++paste)
            input.postPaste(std::nullopt);
        QVERIFY(portal.events.waitFor(keyLine(letterV, true)));
        QVERIFY(portal.stopService());
        QCOMPARE(portal.startService(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(input.canSynthesizeInput() && !input.isPasting(), 20000);
        QCOMPARE(portal.control(QStringLiteral("Held")).arguments().value(0).toStringList(), QStringList());
        QCOMPARE(portal.events.count(QStringLiteral("consent")), 1);
    }

    // With the clipboard in the typing session, the focused Wayland window pastes the dictated text; afterwards
    // the clipboard holds the user's content again, every type of it, whichever program had put it there.
    void theClipboardHoldsTheTextAtThePaste()
    {
        RealPortal portal;
        if (const QString problem = portal.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        QCOMPARE(portal.registerApplication(bus, QStringLiteral("qelo")), QString());
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), bus);
        auto *xClipboard = new platform::FakeClipboard;
        platform::PortalSessionClipboard clipboard(input, std::unique_ptr<platform::Clipboard>(xClipboard), bus);
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());
        QCOMPARE(clipboard.displayServer(), platform::DisplayServer::wayland);
        QVERIFY(portal.events.lines.contains(QStringLiteral("clipboard requested")));

        const QByteArray image("\x89PNG\r\n\x1a\n-an-image", 18);
        portal.control(QStringLiteral("Copy"), {QStringLiteral("text/plain;charset=utf-8"),
                                                QByteArray("the user's own text"), QStringLiteral("image/png"), image});
        const platform::ClipboardContent users{{{QStringLiteral("text/plain;charset=utf-8"), "the user's own text"},
                                                {QStringLiteral("image/png"), image}}};
        QTRY_COMPARE(clipboard.snapshot().result(), users);

        ManualClock clock;
        TextInserter inserter(clipboard, input, clock);
        for (const QString &text : {QStringLiteral("你好世界"), QStringLiteral("second dictation")}) {
            portal.events.lines.clear();
            QFuture<InsertionOutcome> outcome = inserter.insertText(text, app::InsertionMethod::paste, true);
            QVERIFY(portal.events.waitFor(QStringLiteral("paste ") + text));
            QTRY_COMPARE(portal.events.startingWith(QStringLiteral("key ")), onePaste);
            clock.advance(clipboardRestoreDelay);
            QTRY_VERIFY(outcome.isFinished());
            QCOMPARE(outcome.result(), InsertionOutcome::pasted());
            // What a window pasting now gets, and every type the clipboard offers.
            QCOMPARE(portal.control(QStringLiteral("Clipboard")).arguments().value(0).toString(),
                     QStringLiteral("the user's own text"));
            QCOMPARE(portal.control(QStringLiteral("Owner")).arguments().value(0).toString(),
                     QStringLiteral("text/plain;charset=utf-8,image/png"));
        }
        QCOMPARE(xClipboard->writeCount(), 0u);
    }

    // A desktop whose portal has no clipboard: the text goes to the other clipboard, as before the session.
    void withoutThePortalsClipboardTheOtherIsUsed()
    {
        RealPortal portal;
        if (const QString problem = portal.start({QStringLiteral("--no-clipboard")}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), bus);
        auto *xClipboard = new platform::FakeClipboard;
        platform::PortalSessionClipboard clipboard(input, std::unique_ptr<platform::Clipboard>(xClipboard), bus);
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());
        QVERIFY(!input.hasClipboard());
        const quint64 ticket = clipboard.write(platform::plainText(QStringLiteral("dictated")));
        QCOMPARE(xClipboard->content(), platform::plainText(QStringLiteral("dictated")));
        QVERIFY(clipboard.holds(ticket));
        xClipboard->writeFromElsewhere(platform::plainText(QStringLiteral("copied later")));
        QVERIFY(!clipboard.holds(ticket));
        QVERIFY(portal.events.startingWith(QStringLiteral("offer")).isEmpty());
    }

    // A user who copies something while the text waits to be pasted keeps what they copied.
    void aNewCopyIsNotOverwritten()
    {
        RealPortal portal;
        if (const QString problem = portal.start(); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        Tokens tokens;
        platform::PortalInputSynthesizer input(tokens.store(), bus);
        platform::PortalClipboard clipboard(input, bus);
        input.start();
        QTRY_VERIFY(input.canSynthesizeInput());
        ManualClock clock;
        TextInserter inserter(clipboard, input, clock);
        QFuture<InsertionOutcome> outcome =
            inserter.insertText(QStringLiteral("dictated"), app::InsertionMethod::paste, true);
        QVERIFY(portal.events.waitFor(QStringLiteral("paste dictated")));
        portal.control(QStringLiteral("Copy"), {QStringLiteral("text/plain;charset=utf-8"), QByteArray("copied later")});
        QTRY_VERIFY(!clipboard.holds(1));
        clock.advance(clipboardRestoreDelay);
        QTRY_VERIFY(outcome.isFinished());
        QCOMPARE(portal.control(QStringLiteral("Owner")).arguments().value(0).toString(), QStringLiteral("user"));
        QCOMPARE(portal.control(QStringLiteral("Clipboard")).arguments().value(0).toString(),
                 QStringLiteral("copied later"));
    }

    // A restarted service (the desktop's portal restarted) gives both sessions back: the shortcut bound again
    // and typing restored with the remembered consent, no dialog asked.
    void aRestartedServiceGivesBothSessionsBack()
    {
        RealPortal portal;
        if (const QString problem = portal.start({QStringLiteral("--no-clipboard")}); !problem.isEmpty())
            QFAIL(qPrintable(problem));
        QDBusConnection bus = portal.connect();
        QCOMPARE(portal.registerApplication(bus, QStringLiteral("qelo")), QString());
        Tokens tokens;
        auto *input = new platform::PortalInputSynthesizer(tokens.store(), bus);
        DictationRig rig(app::DictationMode::toggle, true, std::make_unique<platform::ShortcutPortal>(bus),
                         [input](DictationDevices &devices) { devices.input.reset(input); });
        input->start();
        QTRY_VERIFY(rig.controller->hotkeys().hasTap());
        QTRY_VERIFY(input->canSynthesizeInput());

        QVERIFY(portal.stopService());
        QTRY_VERIFY(!rig.controller->hotkeys().hasTap());
        QTRY_VERIFY(!input->canSynthesizeInput());
        QCOMPARE(portal.startService(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(rig.controller->hotkeys().hasTap(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(input->canSynthesizeInput(), 20000);
        QCOMPARE(portal.events.count(QStringLiteral("consent")), 1);
        QCOMPARE(portal.events.count(QStringLiteral("restored")), 1);
        QCOMPARE(portal.events.count(QStringLiteral("shortcuts qelo")), 2);

        // Both work: the shortcut's activation arrives and a paste is typed.
        portal.control(QStringLiteral("Activate"), {QStringLiteral("dictation")});
        QTRY_COMPARE(rig.kind(), Kind::recording);
        input->postPaste(std::nullopt);
        QTRY_COMPARE(portal.events.startingWith(QStringLiteral("key ")), onePaste);
    }
};

QTEST_MAIN(tst_RealPortal)
#include "tst_RealPortal.moc"
