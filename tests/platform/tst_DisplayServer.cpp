/*
 * Checks how the session type is worked out from three environment variables, and which Qt
 * platform plugin the program asks for as a result. The first test changes the process
 * environment, while the second passes its inputs as arguments and so does not depend on it.
 */
#include "platform/DisplayServer.h"

#include <QTest>

using qelo::platform::DisplayServer;

Q_DECLARE_METATYPE(qelo::platform::DisplayServer)

class tst_DisplayServer : public QObject
{
    Q_OBJECT

private slots:
    void sessionFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<DisplayServer>("session");
        QTest::newRow("X11") << QByteArray() << QByteArray("x11") << QByteArray(":0") << DisplayServer::x11;
        QTest::newRow("Wayland with XWayland") << QByteArray("wayland-0") << QByteArray("wayland") << QByteArray(":0")
                                               << DisplayServer::wayland;
        // The socket name is enough by itself, with neither a session type nor an X display set.
        QTest::newRow("Wayland socket only") << QByteArray("wayland-1") << QByteArray() << QByteArray()
                                             << DisplayServer::wayland;
        // The session type is compared without regard to case, and it outweighs the X display that
        // is also set.
        QTest::newRow("session type only") << QByteArray() << QByteArray("Wayland") << QByteArray(":1")
                                           << DisplayServer::wayland;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << DisplayServer::none;
    }

    void sessionFromTheEnvironment()
    {
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, display);
        QFETCH(DisplayServer, session);
        // An empty column removes the variable instead of setting it to an empty string, so
        // nothing from the surrounding session or an earlier row leaks into this one.
        const auto set = [](const char *name, const QByteArray &value) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        set("WAYLAND_DISPLAY", waylandDisplay);
        set("XDG_SESSION_TYPE", sessionType);
        set("DISPLAY", display);
        QCOMPARE(qelo::platform::sessionDisplayServer(), session);
    }

    void qtPlatform_data()
    {
        QTest::addColumn<QByteArray>("userChoice");
        QTest::addColumn<DisplayServer>("session");
        QTest::addColumn<bool>("hasXDisplay");
        QTest::addColumn<QByteArray>("chosen");
        // The plugin is chosen in one case: a Wayland session with an X display and no choice by
        // the user gives "xcb". An empty result means that Qt is left to decide.
        QTest::newRow("Wayland with XWayland: X11") << QByteArray() << DisplayServer::wayland << true << QByteArray("xcb");
        QTest::newRow("Wayland without XWayland: Qt decides") << QByteArray() << DisplayServer::wayland << false
                                                              << QByteArray();
        // Same session and display as the first row, so the user's value alone turns the answer
        // from "xcb" to empty.
        QTest::newRow("the user's choice stays") << QByteArray("wayland") << DisplayServer::wayland << true
                                                 << QByteArray();
        QTest::newRow("X11 session: Qt decides") << QByteArray() << DisplayServer::x11 << true << QByteArray();
    }

    void qtPlatform()
    {
        QFETCH(QByteArray, userChoice);
        QFETCH(DisplayServer, session);
        QFETCH(bool, hasXDisplay);
        QFETCH(QByteArray, chosen);
        QCOMPARE(qelo::platform::preferredQtPlatform(userChoice, session, hasXDisplay), chosen);
    }
};

QTEST_GUILESS_MAIN(tst_DisplayServer)
#include "tst_DisplayServer.moc"
