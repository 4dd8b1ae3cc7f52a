// Where the program's file dialogs start: the home folder, then the folder of the last file chosen.
#include "platform/FileDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qelo::platform;
using namespace Qt::StringLiterals;

class tst_FileDialogs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void aDialogStartsAtHomeThenWhereTheLastFileWasChosen()
    {
        QCOMPARE(fileDialogFolder(std::nullopt), QDir::homePath());
        QCOMPARE(fileDialogFolder(u"/nowhere/at/all"_s), QDir::homePath());
        const QString folder = m_home.filePath(u"clips"_s);
        QVERIFY(QDir().mkpath(folder));
        QFile clip(QDir(folder).filePath(u"harbour.mp4"_s));
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.close();

        rememberFileDialogChoice(clip.fileName());

        // The next dialog starts where that file was; a folder the caller names comes first.
        QCOMPARE(fileDialogFolder(std::nullopt), folder);
        QCOMPARE(fileDialogFolder(m_home.path()), m_home.path());
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QCoreApplication application(argc, argv);
    tst_FileDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileDialogs.moc"
