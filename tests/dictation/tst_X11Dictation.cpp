#include "dictation/Clock.h"
#include "dictation/HotkeyManager.h"
#include "dictation/TextInserter.h"
#include "platform/Clipboard.h"
#include "platform/InputSynthesizer.h"
#include "platform/KeyboardTap.h"
#include "platform/X11Selection.h"

#include "DesktopHelper.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace qelo;
using namespace Qt::StringLiterals;
using namespace qelo::dictation;
using namespace qelo::dictation::testing;

namespace {

// X keycodes of the server's evdev keymap.
constexpr unsigned leftControl = 37, leftAlt = 64, rightAlt = 108, leftSuper = 133, space = 65, keyX = 53;

// Reads the clipboard as another program sees it.
QByteArray readClipboard(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", target});
    QSignalSpy finished(&xclip, &QProcess::finished);
    if (!finished.wait(10000))
        return {};
    return xclip.readAllStandardOutput();
}

} // namespace

class tst_X11Dictation : public QObject
{
    Q_OBJECT

private:
    Display *m_display = nullptr;

    void key(unsigned keycode, bool down)
    {
        XTestFakeKeyEvent(m_display, keycode, down, CurrentTime);
        XFlush(m_display);
    }

    struct Tap
    {
        std::unique_ptr<HotkeyManager> manager;
        QStringList reports;
    };

    std::unique_ptr<Tap> startTap(const app::Hotkey &hotkey)
    {
        auto tap = std::make_unique<Tap>();
        tap->manager = std::make_unique<HotkeyManager>(platform::createX11KeyboardTap(), hotkey);
        QObject::connect(tap->manager.get(), &HotkeyManager::hotkeyEvent, [raw = tap.get()](HotkeyManager::Event e) {
            raw->reports.append(QString::fromLatin1(QMetaEnum::fromType<HotkeyManager::Event>().valueToKey(int(e))));
        });
        if (!tap->manager->start())
            return nullptr;
        return tap;
    }

private slots:
    void initTestCase()
    {
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);
    }

    void cleanupTestCase() { XCloseDisplay(m_display); }

    void keysReachTheTap()
    {
        auto tap = startTap(app::Hotkey::modifier(app::ModifierKey::rightOption));
        QVERIFY(tap);
        key(rightAlt, true);
        QTRY_COMPARE(tap->reports, QStringList{"pressed"});
        key(rightAlt, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released"}));

        // Let go of Right Alt while Left Alt stays held: still a release.
        tap->reports.clear();
        key(leftAlt, true);
        key(rightAlt, true);
        key(rightAlt, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released"}));
        key(leftAlt, false);

        // Another key while held: interrupted, and the key goes on to the focused window.
        tap->reports.clear();
        key(rightAlt, true);
        key(keyX, true);
        key(keyX, false);
        key(rightAlt, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "interrupted"}));
    }

    void aGrabbedCombinationIsNotSeenByOtherPrograms()
    {
        Helper field(QStringLiteral("field"));
        QVERIFY(field.waitFor(QStringLiteral("ready")));
        auto tap = startTap(app::Hotkey::combo(49, app::ModifierFlag::command));
        QVERIFY(tap);
        QCOMPARE(tap->manager->hotkey().displayText(), QStringLiteral("Super+Space"));
        key(leftSuper, true);
        key(space, true);
        key(space, false);
        key(leftSuper, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released"}));
        // A key after the combination: once it arrives, everything before it has arrived.
        key(keyX, true);
        key(keyX, false);
        QVERIFY(field.waitFor(QStringLiteral("text:x")));
        QVERIFY2(!field.lines().contains(QStringLiteral("key:%1").arg(int(Qt::Key_Space))),
                 qPrintable(field.lines().join(u", ")));

        // Escape is taken from the field only while captured.
        tap->manager->setCapturesEscape(true);
        key(9, true);
        key(9, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released", "escape"}));
        tap->manager->setCapturesEscape(false);
        key(9, true);
        key(9, false);
        QVERIFY(field.waitFor(QStringLiteral("key:%1").arg(int(Qt::Key_Escape))));
        QCOMPARE(tap->reports.size(), 3);
    }

    // A program killed while its hotkey was held leaves that key without auto-repeat in the X server, which keeps
    // the setting after the program is gone; the next start turns on again the keys listed as turned off, and no
    // other key.
    void aKeyLeftWithoutRepeatByAKilledProgramRepeatsAgain()
    {
        const auto repeats = [&](unsigned keycode) {
            XKeyboardState state;
            XGetKeyboardControl(m_display, &state);
            return bool(state.auto_repeats[keycode / 8] & (1u << (keycode % 8)));
        };
        const auto setRepeats = [&](unsigned keycode, bool on) {
            XkbDescPtr keyboard = XkbAllocKeyboard();
            QVERIFY(keyboard);
            QCOMPARE(XkbGetControls(m_display, XkbPerKeyRepeatMask, keyboard), Success);
            unsigned char &bits = keyboard->ctrls->per_key_repeat[keycode / 8];
            bits = on ? (bits | (1u << (keycode % 8))) : (bits & ~(1u << (keycode % 8)));
            QVERIFY(XkbSetControls(m_display, XkbPerKeyRepeatMask, keyboard));
            XkbFreeKeyboard(keyboard, 0, True);
            XSync(m_display, False);
        };
        setRepeats(space, false);
        setRepeats(keyX, false);
        const auto restore = qScopeGuard([&] {
            setRepeats(space, true);
            setRepeats(keyX, true);
        });
        QVERIFY(!repeats(space) && !repeats(keyX));
        const QString listed = platform::stoppedKeyRepeatsFile(QString::fromLocal8Bit(DisplayString(m_display)));
        QFile file(listed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(space) + '\n');
        file.close();

        auto tap = startTap(app::Hotkey::combo(49, app::ModifierFlag::command));
        QVERIFY(tap);
        QTRY_VERIFY(repeats(space));
        QVERIFY(!QFile::exists(listed));
        QVERIFY(!repeats(keyX));
    }

    // A grab tells the focused window it lost the focus (programs then close their pop-ups and draw themselves
    // inactive). X tells it so whenever a grab begins, so a combination's press costs one FocusOut and its FocusIn;
    // after that the window keeps the focus to the release, however long the keyboard's auto-repeat runs meanwhile,
    // and the key repeats again once let go.
    void theFocusedWindowKeepsTheFocusWhileACombinationIsHeld()
    {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(m_display, window, FocusChangeMask | StructureNotifyMask | PropertyChangeMask);
        XMapWindow(m_display, window);
        XEvent event;
        XWindowEvent(m_display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify)
            XWindowEvent(m_display, window, StructureNotifyMask, &event);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        while (XCheckWindowEvent(m_display, window, FocusChangeMask, &event)) {
        }

        // A quick repeat after the usual wait (the tap has that long to take the first press in, even on a busy
        // machine).
        constexpr unsigned repeatDelay = 500, repeatInterval = 20;
        unsigned delay = 0, interval = 0;
        QVERIFY(XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval));
        XAutoRepeatOn(m_display);
        QVERIFY(XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, repeatDelay, repeatInterval));
        const auto restoreRate = qScopeGuard([&] { XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, delay, interval); });
        // The X server's clock, read from the time stamp of a change to the window's property.
        const Atom stamp = XInternAtom(m_display, "QELO_TEST_STAMP", False);
        const auto serverTime = [&]() -> Time {
            XChangeProperty(m_display, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
            XSync(m_display, False);
            Time time = 0;
            while (XCheckWindowEvent(m_display, window, PropertyChangeMask, &event))
                time = event.xproperty.time;
            return time;
        };

        // The focus events the window got, in order: "out" or "in".
        QStringList told;
        const auto read = [&] {
            while (XCheckWindowEvent(m_display, window, FocusChangeMask, &event))
                told.append(event.type == FocusOut ? u"out"_s : u"in"_s);
            // The window has the focus when it was told nothing or last told it has it.
            return told.isEmpty() || told.constLast() == u"in";
        };
        auto tap = startTap(app::Hotkey::combo(49, app::ModifierFlag::command));
        QVERIFY(tap);
        key(leftSuper, true);
        key(space, true);
        QTRY_COMPARE(tap->reports, QStringList{"pressed"});
        // Held for the time of a dozen repeats on the server's clock.
        const Time pressed = serverTime();
        QTRY_VERIFY(serverTime() - pressed > repeatDelay + 12 * repeatInterval);
        // The grab's news, if any, was sent before the press reached the tap: this round trip has it here.
        XSync(m_display, False);
        QTRY_VERIFY2(read(), qPrintable(told.join(u' ')));
        key(space, false);
        key(leftSuper, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released"}));
        XSync(m_display, False);
        QVERIFY2(read(), qPrintable(told.join(u' ')));
        QVERIFY2(told.count(u"out"_s) <= 1, qPrintable(told.join(u' ')));
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        QCOMPARE(focus, window);

        const auto repeats = [&] {
            XKeyboardState state;
            XGetKeyboardControl(m_display, &state);
            return bool(state.auto_repeats[space / 8] & (1u << (space % 8)));
        };
        QTRY_VERIFY(repeats());
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

    // A window manager binds Alt+Escape with a grab of its own (openbox lowers the window and moves the focus):
    // while a recording runs, Escape is still taken with Alt held, as with the default hotkey, Right Alt.
    void escapeIsTakenFromAWindowManagersBinding()
    {
        const KeyCode escape = 9;
        XGrabKey(m_display, escape, Mod1Mask, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
        auto tap = startTap(app::Hotkey::modifier(app::ModifierKey::rightOption));
        QVERIFY(tap);
        tap->manager->setCapturesEscape(true);
        key(rightAlt, true);
        key(escape, true);
        key(escape, false);
        key(rightAlt, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "escape", "released"}));
        XSync(m_display, False);
        XEvent event;
        QVERIFY2(!XCheckMaskEvent(m_display, KeyPressMask | KeyReleaseMask, &event), "the binding's owner got the key");

        // Once the recording is over, the binding is the window manager's again.
        tap->manager->setCapturesEscape(false);
        key(rightAlt, true);
        key(escape, true);
        key(escape, false);
        key(rightAlt, false);
        bool reached = false;
        QTRY_VERIFY(reached || (reached = XCheckTypedEvent(m_display, KeyPress, &event)));
        QCOMPARE(event.xkey.keycode, unsigned(escape));
        XUngrabKey(m_display, escape, Mod1Mask, DefaultRootWindow(m_display));
        XSync(m_display, False);
    }

    void pasteLandsInTheFocusedFieldOfAnotherProgram()
    {
        Helper field(QStringLiteral("field"));
        QVERIFY(field.waitFor(QStringLiteral("ready")));
        auto clipboard = platform::createSystemClipboard();
        auto input = platform::createX11InputSynthesizer();
        QVERIFY(input->canSynthesizeInput());
        SystemClock clock;
        TextInserter inserter(*clipboard, *input, clock);
        // A modifier still held from the hotkey does not turn the paste into another shortcut.
        key(leftAlt, true);
        auto future = inserter.insertText(QStringLiteral("你好 QELO"), app::InsertionMethod::paste, true);
        QVERIFY(field.waitFor(QStringLiteral("text:你好 QELO")));
        QTRY_VERIFY(future.isFinished());
        QCOMPARE(future.result(), InsertionOutcome::pasted());
    }

    void aLeftCtrlHotkeyDoesNotHearItsOwnPaste()
    {
        Helper field(QStringLiteral("field"));
        QVERIFY(field.waitFor(QStringLiteral("ready")));
        auto tap = startTap(app::Hotkey::modifier(app::ModifierKey::leftControl));
        QVERIFY(tap);
        auto clipboard = platform::createSystemClipboard();
        auto input = platform::createX11InputSynthesizer();
        SystemClock clock;
        TextInserter inserter(*clipboard, *input, clock);
        inserter.setHotkeyKey(app::virtualKeyCode(app::ModifierKey::leftControl));
        auto future = inserter.insertText(QStringLiteral("QELO"), app::InsertionMethod::paste, false);
        QVERIFY(field.waitFor(QStringLiteral("text:QELO")));
        // The user's own Left Ctrl afterwards is the only press the tap hears.
        key(leftControl, true);
        key(leftControl, false);
        QTRY_COMPARE(tap->reports, (QStringList{"pressed", "released"}));
    }

    void keyNamesFollowTheLayout()
    {
        platform::installX11KeyNames();
        QCOMPARE(app::Hotkey::combo(0, app::ModifierFlag::control).displayText(), QStringLiteral("Ctrl+A"));
        QCOMPARE(app::keyName(49), QStringLiteral("Space"));
        // The A key prints "q" on a French layout.
        const KeyCode aKey = 38;
        int perKeycode = 0;
        KeySym *saved = XGetKeyboardMapping(m_display, aKey, 1, &perKeycode);
        KeySym french[] = {XK_q, XK_Q};
        XChangeKeyboardMapping(m_display, aKey, 2, french, 1);
        XSync(m_display, False);
        QCOMPARE(app::keyName(0), QStringLiteral("Q"));
        XChangeKeyboardMapping(m_display, aKey, perKeycode, saved, 1);
        XSync(m_display, False);
        XFree(saved);
        app::setKeyNameLookup({});
    }

    void theUsersClipboardComesBack()
    {
        Helper owner(QStringLiteral("clipboard"));
        QVERIFY(owner.waitFor(QStringLiteral("owned")));
        QTRY_VERIFY(readClipboard(QStringLiteral("text/html")).contains("QELO"));
        auto clipboard = platform::createSystemClipboard();
        // Only the data is kept: the selection protocol's own targets are the clipboard owner's business.
        for (const auto &[format, bytes] : clipboard->snapshot().result().formats)
            QVERIFY2(!QStringList({"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"}).contains(format), qPrintable(format));
        platform::FakeInputSynthesizer input;
        ManualClock clock;
        TextInserter inserter(*clipboard, input, clock);

        auto future = inserter.insertText(QStringLiteral("你好"), app::InsertionMethod::paste, true);
        QCOMPARE(readClipboard(QStringLiteral("UTF8_STRING")), QStringLiteral("你好").toUtf8());
        clock.advance(clipboardRestoreDelay);
        QVERIFY(future.isFinished());

        QVERIFY(readClipboard(QStringLiteral("text/html")).contains("<b>QELO</b>"));
        const QImage image = QImage::fromData(readClipboard(QStringLiteral("image/png")), "PNG");
        QCOMPARE(image.size(), QSize(4, 4));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::red));
        QCOMPARE(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("QELO"));
        // Each target is offered once.
        QStringList targets = QString::fromLatin1(readClipboard(QStringLiteral("TARGETS"))).split(u'\n', Qt::SkipEmptyParts);
        const qsizetype offered = targets.size();
        targets.removeDuplicates();
        QCOMPARE(targets.size(), offered);
    }

    // An owner that offers its text under UTF-8 targets only: given back, the clipboard offers exactly its targets,
    // not Latin-1 conversions that read "— ✓" as "? ?".
    void theClipboardComesBackWithTheOwnersTargets()
    {
        Helper owner(u"targets"_s);
        QVERIFY(owner.waitFor(u"owned"_s));
        const auto dataTargets = [] {
            QStringList targets = QString::fromLatin1(readClipboard(u"TARGETS"_s)).split(u'\n', Qt::SkipEmptyParts);
            targets.removeIf([](const QString &target) { return platform::isSelectionProtocolTarget(target); });
            targets.sort();
            return targets;
        };
        const QStringList offered = dataTargets();
        QCOMPARE(offered, (QStringList{u"GTK_TEXT_BUFFER_CONTENTS"_s, u"UTF8_STRING"_s, u"text/plain;charset=utf-8"_s}));

        auto clipboard = platform::createSystemClipboard();
        platform::FakeInputSynthesizer input;
        ManualClock clock;
        TextInserter inserter(*clipboard, input, clock);
        auto future = inserter.insertText(u"你好"_s, app::InsertionMethod::paste, true);
        QCOMPARE(readClipboard(u"UTF8_STRING"_s), u"你好"_s.toUtf8());
        clock.advance(clipboardRestoreDelay);
        QVERIFY(future.isFinished());

        QCOMPARE(dataTargets(), offered);
        QCOMPARE(readClipboard(u"UTF8_STRING"_s), u"\u2014 \u2713"_s.toUtf8());
        QCOMPARE(readClipboard(u"text/plain;charset=utf-8"_s), u"\u2014 \u2713"_s.toUtf8());
        QCOMPARE(readClipboard(u"GTK_TEXT_BUFFER_CONTENTS"_s), QByteArray("\x01rich"));
    }

    void aWriteWithinTheWaitIsKept()
    {
        auto clipboard = platform::createSystemClipboard();
        platform::FakeInputSynthesizer input;
        ManualClock clock;
        TextInserter inserter(*clipboard, input, clock);
        auto future = inserter.insertText(QStringLiteral("你好"), app::InsertionMethod::paste, true);

        QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::dataChanged);
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard"});
        xclip.write("written meanwhile");
        xclip.closeWriteChannel();
        QTRY_VERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        clock.advance(clipboardRestoreDelay);
        QVERIFY(future.isFinished());
        QCOMPARE(readClipboard(QStringLiteral("UTF8_STRING")), QByteArray("written meanwhile"));
        xclip.waitForFinished();
    }
};

QTEST_MAIN(tst_X11Dictation)
#include "tst_X11Dictation.moc"
