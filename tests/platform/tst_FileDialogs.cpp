// The program's file dialogs: where they start, what they remember, and Qt's own dialog shown whole.
#include "platform/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

        QString shownFolder;
        QSize shownSize;
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shownFolder = dialog->directory().absolutePath();
            shownSize = dialog->size();
            dialog->selectFile(clip.fileName());
            static_cast<QDialog *>(dialog)->accept();
        });
        const QStringList chosen = chooseFiles(nullptr, {.mode = FileDialogRequest::Mode::openOne,
                                                         .caption = u"Choose"_s,
                                                         .filter = {},
                                                         .folder = std::nullopt,
                                                         .proposedName = {}});
        QCOMPARE(shownFolder, QDir::homePath());
        // Wide enough for the name, size, kind and date columns.
        QVERIFY(shownSize.width() >= 900 && shownSize.height() >= 560);
        QCOMPARE(chosen, QStringList{clip.fileName()});

        // The next dialog starts where that file was; a folder the caller names comes first.
        QCOMPARE(fileDialogFolder(std::nullopt), folder);
        QCOMPARE(fileDialogFolder(m_home.path()), m_home.path());
    }
};

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication application(argc, argv);
    // Qt's own dialog: the test answers it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    tst_FileDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FileDialogs.moc"
