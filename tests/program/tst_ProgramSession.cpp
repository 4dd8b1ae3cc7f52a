// Runs the real program on a private X server with a window manager and a tray, as a user's session would.
#include "SessionTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace sessiontools;

namespace {

// The program's icons docked in stalonetray: windows of class "qelo" under the tray's own window.
int dockedIcons()
{
    const QString tray = run(u"xdotool"_s, {u"search"_s, u"--classname"_s, u"stalonetray"_s}).section(u'\n', 0, 0);
    if (tray.isEmpty())
        return -1;
    return int(run(u"xwininfo"_s, {u"-id"_s, tray, u"-tree"_s}).count(u"(\"qelo\" "_s));
}

} // namespace

class tst_ProgramSession : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    sessiontools::Desktop m_desktop;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home.path());
        environment.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home.filePath(u"run"_s));
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    void start(QProcess &program, const QStringList &arguments = {})
    {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(QELO_BINARY), arguments);
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        QVERIFY(m_home.isValid());
        QVERIFY(sessiontools::prepareHome(m_home));
        const QString missing = m_desktop.start(u"4x1+0+0"_s);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QTRY_VERIFY_WITH_TIMEOUT(dockedIcons() == 0, 10000);
    }

    void cleanupTestCase()
    {
        m_desktop.stop();
    }

    void trayRaiseAndQuit()
    {
        QProcess first;
        start(first);

        // The icon docks in the tray, and the main window comes up.
        QTRY_VERIFY_WITH_TIMEOUT(dockedIcons() == 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
        // Nothing at start sets up the media stack: its backend is loaded when media is first opened.
        QFile maps(u"/proc/%1/maps"_s.arg(first.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY2(!maps.readAll().contains("mediaplugin"), "a media backend was loaded at start");

        // Another window comes over it; a second launch brings the first one's window back and ends at once.
        QProcess other;
        other.start(u"xmessage"_s, {u"-name"_s, u"cover"_s, u"-geometry"_s, u"1900x1100+0+0"_s, u"cover"_s});
        if (other.waitForStarted(3000))
            QTRY_VERIFY_WITH_TIMEOUT(activeWindowName() != u"QELO"_s, 10000);
        else
            run(u"xdotool"_s, {u"search"_s, u"--name"_s, u"^QELO$"_s, u"windowminimize"_s});
        QTRY_VERIFY_WITH_TIMEOUT(activeWindowName() != u"QELO"_s, 10000);

        // The bounds are a crowded machine's: a start of this build beside busy programs takes seconds.
        QProcess second;
        start(second);
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 10000);
        QCOMPARE(dockedIcons(), 1);
        other.kill();
        other.waitForFinished();

        // Quitting as the desktop does at logout ends cleanly and leaves a whole store behind.
        first.terminate();
        QVERIFY(first.waitForFinished(60000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        const QString storePath = m_home.filePath(u"data/QELO/QELO.store"_s);
        QVERIFY(QFile::exists(storePath));
        QVERIFY2(!QFile::exists(storePath + u"-wal"_s) || QFileInfo(storePath + u"-wal"_s).size() == 0,
                 "every change was checkpointed into the store");
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"check"_s);
            database.setDatabaseName(storePath);
            QVERIFY(database.open());
            QSqlQuery check(u"PRAGMA integrity_check"_s, database);
            QVERIFY(check.next());
            QCOMPARE(check.value(0).toString(), u"ok"_s);
        }
        QSqlDatabase::removeDatabase(u"check"_s);
        // The socket is free again: a new launch becomes the running instance.
        QProcess third;
        start(third);
        QTRY_VERIFY_WITH_TIMEOUT(dockedIcons() == 1, 30000);
        QCOMPARE(third.state(), QProcess::Running);
        third.terminate();
        QVERIFY(third.waitForFinished(60000));
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_ProgramSession)
#include "tst_ProgramSession.moc"
