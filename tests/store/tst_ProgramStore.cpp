/*
 * Tests the built program from the outside, as a child process whose home, data and config folders
 * all lie in a temporary folder. One test starts and stops it twice on the same folder and reads
 * the resulting SQLite file between runs; the other puts a damaged file in the store's place first
 * and expects a failing exit. Both rely on the store path matching the data folder set in the
 * child's environment.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

// Starts the real program with an empty home and looks at the store it leaves behind.
class tst_ProgramStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;

    QString storePath() const { return m_home->filePath(QStringLiteral("data/QELO/QELO.store")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home->path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qelo.store.debug=true"));
        return environment;
    }

    // Runs the program until it reports its store ready, then ends it.
    void startAndStop() const
    {
        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        QByteArray errors;
        // Each read drains the stream, so the pieces are gathered in errors: the awaited text may
        // arrive split over two reads.
        QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("Store ready:"), 30000);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

    // Gives the first column of the first row, or an invalid QVariant if the file is missing or
    // any step fails; toInt() then yields 0, which cannot pass for the expected 3.
    QVariant query(const QString &statement) const
    {
        QVariant result;
        {
            // The connection and the query must be destroyed before removeDatabase(), hence the
            // inner block.
            auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            database.setDatabaseName(storePath());
            database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery query(database);
            if (QFile::exists(storePath()) && database.open() && query.exec(statement) && query.next())
                result = query.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

private slots:
    void init() { m_home = std::make_unique<QTemporaryDir>(); }

    void firstStartCreatesTheStoreAndSecondAddsNothing()
    {
        startAndStop();
        QCOMPARE(query(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM SummaryTemplate")).toInt(), 3);
        // The home is unchanged, so this run meets the store of the first; templates added again
        // would raise the count above 3.
        startAndStop();
        QCOMPARE(query(QStringLiteral("SELECT count(*) FROM SummaryTemplate")).toInt(), 3);
    }

    void storeThatCannotBeOpenedEndsTheProgram()
    {
        QDir().mkpath(QFileInfo(storePath()).absolutePath());
        const QByteArray damaged("not a database, and it must stay exactly like this\n");
        {
            // The block closes the file, so the bytes are written out before the program starts.
            QFile file(storePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        }

        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(QStringLiteral(QELO_BINARY), {});
        QVERIFY(program.waitForFinished(30000));
        // Checked first because an exit code means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        QVERIFY2(program.readAllStandardError().startsWith("Could not open the QELO database: "),
                 "the reason is written to the error stream");

        QFile file(storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
    }
};

QTEST_GUILESS_MAIN(tst_ProgramStore)
#include "tst_ProgramStore.moc"
