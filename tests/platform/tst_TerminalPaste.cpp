// The paste typed into the active X window: Ctrl+V, or Ctrl+Shift+V where the window is a terminal's.
#include "platform/InputSynthesizer.h"

#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace qelo;

// Runs a paste through the X11 input synthesizer and checks the keys that arrive at a real window.
// For each data row the test creates a window with that application class, focuses it and names it
// in the root window's _NET_ACTIVE_WINDOW. It then reads the key presses back over its own X
// connection, which all rows share.
class tst_TerminalPaste : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            QSKIP("no X display");
    }

    void cleanupTestCase()
    {
        // The pointer is still null when no display could be opened, and XCloseDisplay needs an
        // open one.
        if (m_display)
            XCloseDisplay(m_display);
    }

    void terminalsGetTheirOwnPaste_data()
    {
        QTest::addColumn<QByteArray>("applicationClass");
        QTest::addColumn<bool>("withShift");
        QTest::newRow("GNOME Terminal") << QByteArray("Gnome-terminal-server") << true;
        QTest::newRow("Konsole") << QByteArray("konsole") << true;
        QTest::newRow("kitty") << QByteArray("kitty") << true;
        QTest::newRow("xterm pastes with neither") << QByteArray("XTerm") << false;
        QTest::newRow("a browser") << QByteArray("firefox") << false;
        QTest::newRow("an editor") << QByteArray("kate") << false;
    }

    // A window of that class is made active; the keys it receives are read back.
    void terminalsGetTheirOwnPaste()
    {
        QFETCH(QByteArray, applicationClass);
        QFETCH(bool, withShift);

        const Window root = DefaultRootWindow(m_display);
        const Window window = XCreateSimpleWindow(m_display, root, 0, 0, 200, 100, 0, 0, 0);
        // A failing QVERIFY or QCOMPARE returns from the function early, so the window is
        // destroyed by a guard.
        const auto destroy = qScopeGuard([&] { XDestroyWindow(m_display, window); XSync(m_display, False); });
        QByteArray name("window");
        XClassHint hint{name.data(), applicationClass.data()};
        XSetClassHint(m_display, window, &hint);
        XSelectInput(m_display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(m_display, window);
        XEvent event;
        // Focusing a window that is not yet viewable is a BadMatch error, so the mapping has to be
        // confirmed first.
        do
            XWindowEvent(m_display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        XChangeProperty(m_display, root, active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&window), 1);
        // Xlib buffers requests; the class, focus and property must have reached the server before
        // the synthesizer looks for the active window.
        XSync(m_display, False);

        auto input = platform::createX11InputSynthesizer();
        QVERIFY(input->canSynthesizeInput());
        QCOMPARE(input->activeApplicationName().value_or(QString()), QString::fromLatin1(applicationClass));
        input->postPaste(std::nullopt);

        QStringList presses;
        unsigned vState = 0;
        // Presses accumulate across polls, and the wait ends once v has arrived, after the
        // modifiers pressed before it.
        QVERIFY(QTest::qWaitFor([&] {
            while (XPending(m_display)) {
                XNextEvent(m_display, &event);
                if (event.type != KeyPress)
                    continue;
                // Index 0 is the unshifted symbol, so the key reads as "v" even while Shift is
                // held.
                const KeySym keysym = XLookupKeysym(&event.xkey, 0);
                presses << QString::fromLatin1(XKeysymToString(keysym));
                if (keysym == XK_v)
                    vState = event.xkey.state;
            }
            return presses.contains(QStringLiteral("v"));
        }));
        const QStringList expected = withShift ? QStringList{"Control_L", "Shift_L", "v"} : QStringList{"Control_L", "v"};
        QCOMPARE(presses, expected);
        // Masking drops other modifiers such as Num Lock: Control alone gives 4, Control with
        // Shift 4 | 1 = 5.
        QCOMPARE(vState & (ControlMask | ShiftMask), unsigned(withShift ? ControlMask | ShiftMask : ControlMask));
        XDeleteProperty(m_display, root, active);
    }

private:
    Display *m_display = nullptr;
};

QTEST_GUILESS_MAIN(tst_TerminalPaste)
#include "tst_TerminalPaste.moc"
