// The real program on a private X server, started where it cannot run: it says why in a window the user closes,
// as well as on its error stream, and ends with a failure.
#include "SessionTools.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace sessiontools;

namespace {

constexpr auto nobody = "65534";

// The window the program tells a failure in; empty while there is none.
QString failureWindow()
{
    return run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^出現問題$"_s}).section(u'\n', 0, 0);
}

} // namespace

class tst_StartupFailures : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    Desktop m_desktop;

    QString storePath() const { return m_home->filePath(u"data/QELO/QELO.store"_s); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"HOME"_s, m_home->path());
        environment.insert(u"XDG_DATA_HOME"_s, m_home->filePath(u"data"_s));
        environment.insert(u"XDG_CONFIG_HOME"_s, m_home->filePath(u"config"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_home->filePath(u"run"_s));
        environment.insert(u"HF_ENDPOINT"_s, u"http://127.0.0.1:1"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        return environment;
    }

    // Starts the program, waits for its window, closes it and answers what the program wrote on its error stream.
    QByteArray failureShownAndClosed(QProcess &program, const QString &asUser = {})
    {
        program.setProcessEnvironment(environment());
        if (asUser.isEmpty())
            program.start(QStringLiteral(QELO_BINARY), {});
        else
            program.start(u"setpriv"_s, {u"--reuid="_s + asUser, u"--regid="_s + asUser, u"--clear-groups"_s,
                                         QStringLiteral(QELO_BINARY)});
        if (!program.waitForStarted())
            return "not started";
        if (!QTest::qWaitFor([] { return !failureWindow().isEmpty(); }, 60000))
            return "no window: " + program.readAllStandardError();
        if (program.state() != QProcess::Running)
            return "ended with the window open";
        run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, failureWindow()});
        run(u"xdotool"_s, {u"key"_s, u"Escape"_s});
        if (!program.waitForFinished(20000))
            return "still running after the window closed";
        if (program.exitStatus() != QProcess::NormalExit || program.exitCode() == 0)
            return "ended without a failure";
        return program.readAllStandardError();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs under the private X server");
        const QString missing = m_desktop.start(u"4x1+0+0"_s);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    void cleanupTestCase() { m_desktop.stop(); }

    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(prepareHome(*m_home));
        QVERIFY(QDir().mkpath(QFileInfo(storePath()).absolutePath()));
    }

    // Another program holds the store's write lock for longer than the program waits.
    void aStoreLockedByAnotherProgram()
    {
        {
            QProcess first;
            first.setProcessEnvironment(environment());
            first.start(QStringLiteral(QELO_BINARY), {});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storePath()), 30000);
            first.terminate();
            QVERIFY(first.waitForFinished(20000));
        }
        {
            auto database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
            database.setDatabaseName(storePath());
            QVERIFY(database.open());
            QVERIFY(QSqlQuery(database).exec(u"BEGIN EXCLUSIVE"_s));

            QProcess program;
            const QByteArray said = failureShownAndClosed(program);
            QVERIFY2(said.startsWith("Could not open the QELO database: "), said.constData());
            QVERIFY2(said.contains("locked"), said.constData());
            QSqlQuery(database).exec(u"ROLLBACK"_s);
        }
        QSqlDatabase::removeDatabase(u"other"_s);
    }

    // The data folder cannot be made (a home folder the user may not write). The administrator may write
    // anywhere, so as root the program runs as an ordinary user whose home is not theirs; as an ordinary user,
    // their own data folder is closed to writing.
    void aHomeFolderThatCannotBeWritten()
    {
        QVERIFY(QDir(m_home->filePath(u"data/QELO"_s)).removeRecursively());
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        const bool asRoot = ::getuid() == 0;
        QVERIFY(QFile::setPermissions(m_home->path(), everyone));
        QVERIFY(QFile::setPermissions(m_home->filePath(u"data"_s),
                                      asRoot ? everyone : everyone & ~QFile::Permissions(QFile::WriteOwner)));
        const auto reopen = qScopeGuard([&] { QFile::setPermissions(m_home->filePath(u"data"_s), everyone); });
        // The runtime folder is the user's own.
        if (asRoot)
            QVERIFY(QProcess::execute(u"chown"_s, {u"-R"_s, QString::fromLatin1(nobody), m_home->filePath(u"run"_s)}) == 0);

        QProcess program;
        const QByteArray said = failureShownAndClosed(program, asRoot ? QString::fromLatin1(nobody) : QString());
        QVERIFY2(said.startsWith("Could not open the QELO database: "), said.constData());
        QVERIFY2(said.contains("cannot be written"), said.constData());
    }

    // A store with damaged pages among its newest transcripts: the program runs, tells of the damage in a window
    // as soon as a list reads them, and keeps a copy of the file as it was.
    void aDamagedStoreIsToldAndCopied()
    {
        // The program makes the store; the test fills it with memos while the program is not running.
        {
            QProcess first;
            first.setProcessEnvironment(environment());
            first.start(QStringLiteral(QELO_BINARY), {});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storePath()), 30000);
            QTest::qWait(2000);
            first.terminate();
            QVERIFY(first.waitForFinished(20000));
        }
        qint64 pageSize = 0;
        QStringList leaves;
        {
            auto database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"fill"_s);
            database.setDatabaseName(storePath());
            QVERIFY(database.open());
            QSqlQuery query(database);
            QVERIFY(database.transaction());
            for (int i = 0; i < 300; ++i) {
                query.prepare(u"INSERT INTO \"Transcript\" (\"id\", \"createdAt\", \"kindRaw\", \"title\", \"text\")"
                              u" VALUES (?, ?, 'memo', ?, ?)"_s);
                query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                query.addBindValue(QDateTime::currentSecsSinceEpoch() - 300 + i);
                query.addBindValue(u"memo %1"_s.arg(i));
                query.addBindValue(u"words %1 "_s.arg(i).repeated(100));
                QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            }
            QVERIFY(database.commit());
            QVERIFY(query.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
            QVERIFY(query.exec(u"PRAGMA page_size"_s) && query.next());
            pageSize = query.value(0).toLongLong();
            QVERIFY(query.exec(u"SELECT pageno FROM dbstat WHERE name = 'Transcript' AND pagetype = 'leaf' "
                               u"ORDER BY pageno DESC LIMIT 4"_s));
            while (query.next())
                leaves << query.value(0).toString();
            database.close();
        }
        QSqlDatabase::removeDatabase(u"fill"_s);
        QCOMPARE(leaves.size(), 4);
        {
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            for (const QString &leaf : leaves) {
                QVERIFY(file.seek((leaf.toLongLong() - 1) * pageSize));
                file.write(QByteArray(pageSize, '\x5a'));
            }
        }

        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY(program.waitForStarted());
        // The main window opens at the recordings, which lists the newest memos.
        QTRY_VERIFY_WITH_TIMEOUT(!failureWindow().isEmpty(), 30000);
        QCOMPARE(program.state(), QProcess::Running);
        const QStringList copies = QDir(QFileInfo(storePath()).absolutePath())
                                       .entryList({u"QELO.store.damaged-*"_s}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
    }

    // A store whose first pages are damaged (here the page naming its schema, the second of the file) does not
    // open: the program asks whether to keep it aside and start with a new one. Yes: it is renamed, whole, and
    // the program starts on a new store; no: the program ends with the file as it was.
    void aStoreDamagedAtItsStartIsOfferedAside_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addRow("a new store") << true;
        QTest::addRow("refused") << false;
    }

    void aStoreDamagedAtItsStartIsOfferedAside()
    {
        QFETCH(bool, accept);
        {
            QProcess first;
            first.setProcessEnvironment(environment());
            first.start(QStringLiteral(QELO_BINARY), {});
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(storePath()), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
            first.terminate();
            QVERIFY(first.waitForFinished(20000));
        }
        qint64 pageSize = 0;
        qint64 page = 0;
        {
            auto database = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"inspect"_s);
            database.setDatabaseName(storePath());
            QVERIFY(database.open());
            QSqlQuery query(database);
            QVERIFY(query.exec(u"PRAGMA page_size"_s) && query.next());
            pageSize = query.value(0).toLongLong();
            QVERIFY(query.exec(u"SELECT rootpage FROM sqlite_master WHERE name = 'Metadata'"_s) && query.next());
            page = query.value(0).toLongLong();
            database.close();
        }
        QSqlDatabase::removeDatabase(u"inspect"_s);
        QCOMPARE(page, 2);
        {
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((page - 1) * pageSize));
            file.write(QByteArray(pageSize, '\x5a'));
        }
        QFile damaged(storePath());
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        const QByteArray before = damaged.readAll();
        damaged.close();

        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY(program.waitForStarted());
        const auto question = [] {
            return run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^QELO 的資料庫無法讀取$"_s})
                .section(u'\n', 0, 0);
        };
        QTRY_VERIFY_WITH_TIMEOUT(!question().isEmpty(), 60000);
        run(u"xdotool"_s, {u"windowactivate"_s, u"--sync"_s, question()});
        // The answer that keeps the store aside has the focus; Escape refuses.
        run(u"xdotool"_s, {u"key"_s, accept ? u"space"_s : u"Escape"_s});
        const QDir folder(QFileInfo(storePath()).absolutePath());
        if (!accept) {
            QVERIFY(program.waitForFinished(20000));
            QVERIFY(program.exitCode() != 0);
            QVERIFY(damaged.open(QIODevice::ReadOnly));
            QCOMPARE(damaged.readAll(), before);
            QCOMPARE(folder.entryList({u"QELO.store.damaged-*"_s}, QDir::Files), QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
        const QStringList aside = folder.entryList({u"QELO.store.damaged-*"_s}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        QVERIFY(QFile::exists(storePath()));
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
    }

    // A running program that does not answer (stopped) is not joined by a second one beside it.
    void aRunningProgramThatDoesNotAnswer()
    {
        QProcess first;
        first.setProcessEnvironment(environment());
        first.start(QStringLiteral(QELO_BINARY), {});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), u"QELO"_s, 30000);
        QVERIFY(::kill(pid_t(first.processId()), SIGSTOP) == 0);

        QProcess second;
        const QByteArray said = failureShownAndClosed(second);
        QVERIFY2(said.startsWith("QELO is already running but does not answer"), said.constData());

        QVERIFY(::kill(pid_t(first.processId()), SIGCONT) == 0);
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_StartupFailures)
#include "tst_StartupFailures.moc"
