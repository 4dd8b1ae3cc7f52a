/*
 * Checks where the program keeps its data below a given home folder, that asking for a folder also
 * creates it, and how an older folder named Qel is taken over as QELO. The tests lay out files in
 * a temporary home, ask AppFolders for its directory, and compare what is then on disk. The last
 * test uses the free functions instead, which take no home and find it through the environment.
 */
#include "app/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::app;

namespace {

// Creates missing parent folders first. A failure ends the whole run, since a test on files that
// were not laid out would prove nothing. The contents are flushed when the file object goes out of
// scope.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(contents);
}

// A file that cannot be opened reads as empty, so a comparison with expected contents fails.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted by name, so that whole lists can be compared. Only the top level is listed:
// "Recordings/a.wav" shows up as "Recordings".
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_AppFolders : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesTheFolder()
    {
        QTemporaryDir home;
        const AppFolders folders(home.path());
        const QString target = folders.appSupportDirectory();
        QCOMPARE(target, QDir(home.path()).filePath(QStringLiteral("QELO")));
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(folders.storePath(), QDir(target).filePath(QStringLiteral("QELO.store")));
        // Comes after the storePath call on purpose: naming the store must not create it, nor any
        // subfolder.
        QCOMPARE(entries(target), QStringList());
    }

    void subfoldersAreCreatedOnFirstUse()
    {
        QTemporaryDir home;
        const AppFolders folders(home.path());
        QVERIFY(QFileInfo(folders.recordingsDirectory()).isDir());
        QVERIFY(QFileInfo(folders.modelsDirectory()).isDir());
        QCOMPARE(entries(folders.appSupportDirectory()), (QStringList{"Models", "Recordings"}));
        QVERIFY(QFileInfo(folders.makeSubdirectory(QStringLiteral("Other"))).isDir());
    }

    void legacyFolderIsMovedIntoPlace_data()
    {
        QTest::addColumn<QStringList>("legacyFiles");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("store with both companions")
            << QStringList{"Qel.store", "Qel.store-shm", "Qel.store-wal", "Recordings/a.wav"}
            << QStringList{"QELO.store", "QELO.store-shm", "QELO.store-wal", "Recordings"};
        QTest::newRow("store without companions")
            << QStringList{"Qel.store", "Models/x.bin"} << QStringList{"Models", "QELO.store"};
        QTest::newRow("no store") << QStringList{"Recordings/b.wav"} << QStringList{"Recordings"};
    }

    void legacyFolderIsMovedIntoPlace()
    {
        QFETCH(QStringList, legacyFiles);
        QFETCH(QStringList, expected);
        QTemporaryDir home;
        const QDir legacy(QDir(home.path()).filePath(QStringLiteral("Qel")));
        // Each file holds its own old name, so the check below can tell that the renamed store
        // kept its contents.
        for (const QString &file : legacyFiles)
            writeFile(legacy.filePath(file), file.toUtf8());

        const QString target = AppFolders(home.path()).appSupportDirectory();
        QVERIFY(!legacy.exists());
        QCOMPARE(entries(target), expected);
        if (legacyFiles.contains(u"Qel.store"))
            QCOMPARE(readFile(QDir(target).filePath(QStringLiteral("QELO.store"))), QByteArray("Qel.store"));
    }

    void bothFoldersPresentLeavesTheLegacyFolderAlone()
    {
        QTemporaryDir home;
        const QDir dataHome(home.path());
        // The two stores differ in contents, so a copy in either direction would show.
        writeFile(dataHome.filePath(QStringLiteral("Qel/Qel.store")), "old");
        writeFile(dataHome.filePath(QStringLiteral("QELO/QELO.store")), "current");

        const QString target = AppFolders(home.path()).appSupportDirectory();
        QCOMPARE(readFile(QDir(target).filePath(QStringLiteral("QELO.store"))), QByteArray("current"));
        QCOMPARE(readFile(dataHome.filePath(QStringLiteral("Qel/Qel.store"))), QByteArray("old"));
        QCOMPARE(entries(target), QStringList{"QELO.store"});
    }

    void standardFoldersFollowTheDataHome()
    {
        QTemporaryDir home;
        // The variable stays set for the rest of the process. The other tests pass their home
        // explicitly and do not depend on it.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        QCOMPARE(appSupportDirectory(), QDir(home.path()).filePath(QStringLiteral("QELO")));
        QCOMPARE(recordingsDirectory(), QDir(home.path()).filePath(QStringLiteral("QELO/Recordings")));
        QVERIFY(QFileInfo(modelsDirectory()).isDir());
    }
};

// Needs no display, as it runs on a QCoreApplication. The moc file is included after the class
// because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(tst_AppFolders)
#include "tst_AppFolders.moc"
