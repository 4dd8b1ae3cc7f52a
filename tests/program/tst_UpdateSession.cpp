// The real program, built with a feed address on this machine, checks for updates at start against a feed
// served here and shows what it found; the window is photographed, light and dark.
#include "SessionTools.h"

#include <QApplication>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace sessiontools;

namespace {

// The lower version comes first, so the position in the list does not tell which release is newer.
// The doubled backslash leaves a JSON escape in the body, and the notes of 9.1.0 decode to two
// lines.
const QByteArray feed = "{\"releases\":["
                        "{\"version\":\"0.0.9\",\"notes\":\"Old.\",\"link\":\"https://example.org/qelo/0.0.9\"},"
                        "{\"version\":\"9.1.0\",\"notes\":\"Subtitles import Big5 files.\\nMeetings record the "
                        "microphone alone when the computer has no sound to record.\","
                        "\"link\":\"https://example.org/qelo/9.1.0\"}]}";

// xdotool prints one window id per line and the first is kept. The text is empty while no window
// has exactly this title, so callers poll it both for opening and for closing.
QString updateWindowId()
{
    return run(u"xdotool"_s, {u"search"_s, u"--name"_s, u"^軟體更新$"_s}).section(u'\n', 0, 0);
}

} // namespace

class tst_UpdateSession : public QObject
{
    Q_OBJECT

    QHttpServer m_server;
    // Binding makes m_server its parent. Declared after m_server, it is destroyed first and leaves
    // that parent in time; in the other order m_server would delete a member.
    QTcpServer m_tcp;
    // Counted by the route's handler, which runs only while the test's event loop does, as in the
    // QTRY and qWait calls.
    int m_requests = 0;
    sessiontools::Desktop m_desktop;

    static QProcessEnvironment environment(const QTemporaryDir &home, const QString &scheme)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.insert(u"QELO_COLOR_SCHEME"_s, scheme);
        // An inherited platform such as offscreen would keep the program's windows off the X
        // display, where xdotool looks for them.
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    // A home whose settings turn automatic checks on.
    static bool prepareHome(const QTemporaryDir &home)
    {
        if (!sessiontools::prepareHome(home))
            return false;
        // Opening a file creates no folders, so config/QELO must already exist here.
        QFile settings(home.filePath(u"config/QELO/QELO.json"_s));
        return settings.open(QIODevice::WriteOnly) &&
               settings.write("{\"hasCompletedOnboarding\": true, \"automaticallyChecksForUpdates\": true}") > 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        m_server.route(u"/feed.json"_s, [this](const QHttpServerRequest &, QHttpServerResponder &responder) {
            ++m_requests;
            responder.write(feed, "application/json");
        });
        // The port is fixed because the program was built with the feed's address. The socket must
        // be listening before the HTTP server can bind to it.
        QVERIFY2(m_tcp.listen(QHostAddress::LocalHost, QELO_TEST_FEED_PORT), "the feed's port is free");
        QVERIFY(m_server.bind(&m_tcp));
        const QString missing = m_desktop.start(u"4x1+0+0"_s);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void cleanupTestCase() { m_desktop.stop(); }

    void aStartFindsTheNewerVersion_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void aStartFindsTheNewerVersion()
    {
        QFETCH(QString, scheme);
        QTemporaryDir home;
        QVERIFY(prepareHome(home));
        // Both rows share the counter; without this the dark row would count on from the light
        // one.
        m_requests = 0;
        QProcess program;
        program.setProcessEnvironment(environment(home, scheme));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QELO_TEST_FEED_BINARY));
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        // The automatic check at start asks the feed once and shows the newer version in its window.
        QTRY_VERIFY_WITH_TIMEOUT(!updateWindowId().isEmpty(), 30000);
        QCOMPARE(m_requests, 1);
        // The Escape key below goes to the window with the focus, so the update window must be
        // active first.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"軟體更新"_s, 10000);
        QTest::qWait(500);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(updateWindowId().toULongLong());
        QVERIFY(!shot.isNull());
        QDir().mkpath(QStringLiteral(QELO_SCREENSHOTS));
        QVERIFY(shot.save(QStringLiteral(QELO_SCREENSHOTS "/update-window-%1.png").arg(scheme)));

        // "稍後" (Escape) closes it; a start within the day does not ask again.
        run(u"xdotool"_s, {u"key"_s, u"Escape"_s});
        QTRY_VERIFY_WITH_TIMEOUT(updateWindowId().isEmpty(), 10000);
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);

        // The same home is used again, so this start finds what the first one saved there.
        QProcess again;
        again.setProcessEnvironment(environment(home, scheme));
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        again.start(QStringLiteral(QELO_TEST_FEED_BINARY));
        QVERIFY(again.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
        // Gives a late request time to arrive and be counted; m_requests was not reset, so 1 still
        // means the first start's request.
        QTest::qWait(1000);
        QCOMPARE(m_requests, 1);
        QVERIFY(updateWindowId().isEmpty());
        again.terminate();
        QVERIFY(again.waitForFinished(20000));
    }
};

QTEST_MAIN(tst_UpdateSession)
#include "tst_UpdateSession.moc"
