#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The file manager's side of the call, served on a private peer connection.
class FileManagerService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;
    QString startupId;

public slots:
    void ShowItems(const QStringList &uris, const QString &startup)
    {
        shown = uris;
        startupId = startup;
        emit called();
    }

signals:
    void called();
};

} // namespace

// Showing a file: the freedesktop file-manager call, and the folder opened when no file manager answers.
class tst_DesktopFileManager : public QObject
{
    Q_OBJECT

private slots:
    void asksTheFileManagerToShowTheFile()
    {
        QTemporaryDir dir;
        QDBusServer server(u"unix:tmpdir="_s + dir.path());
        QVERIFY(server.isConnected());
        FileManagerService service;
        connect(&server, &QDBusServer::newConnection, this, [&](const QDBusConnection &connection) {
            // The connection is copied because registerObject() is not const and the signal passes
            // a const reference.
            QDBusConnection(connection).registerObject(u"/org/freedesktop/FileManager1"_s, &service,
                                                       QDBusConnection::ExportAllSlots);
        });
        QDBusConnection client = QDBusConnection::connectToPeer(server.address(), u"fileManagerClient"_s);
        QVERIFY(client.isConnected());

        QList<QUrl> folders;
        const auto manager = qelo::platform::createDesktopFileManager(client, [&](const QUrl &folder) {
            folders << folder;
            return true;
        });
        // The spy must exist before showItem(), or an early call could be missed.
        QSignalSpy called(&service, &FileManagerService::called);
        manager->showItem(u"/home/user/影片/旅行 1.mp4"_s);
        QVERIFY(called.wait(10000));
        // The path has to arrive as a file URI: the Chinese characters as percent-encoded UTF-8
        // and the space as %20.
        QCOMPARE(service.shown, QStringList{u"file:///home/user/%E5%BD%B1%E7%89%87/%E6%97%85%E8%A1%8C%201.mp4"_s});
        QCOMPARE(service.startupId, QString());
        // Gives a wrongly triggered fallback time to run before the list is checked for being
        // empty.
        QTest::qWait(50);
        QVERIFY(folders.isEmpty());
        QDBusConnection::disconnectFromPeer(u"fileManagerClient"_s);
    }

    void opensTheFolderWhenNoFileManagerAnswers()
    {
        QTemporaryDir dir;
        QDBusServer server(u"unix:tmpdir="_s + dir.path());
        QDBusConnection client = QDBusConnection::connectToPeer(server.address(), u"nobodyClient"_s);
        QVERIFY(client.isConnected());
        QList<QUrl> folders;
        const auto manager = qelo::platform::createDesktopFileManager(client, [&](const QUrl &folder) {
            folders << folder;
            return true;
        });
        manager->showItem(u"/srv/media/clip.mov"_s);
        // The folder opens only after the call has failed, so the comparison is retried for up to
        // 30 seconds. It is the parent, /srv/media, and not the file.
        QTRY_COMPARE_WITH_TIMEOUT(folders, QList<QUrl>{QUrl::fromLocalFile(u"/srv/media"_s)}, 30000);
        QDBusConnection::disconnectFromPeer(u"nobodyClient"_s);

        // Without any bus at all the folder opens at once.
        folders.clear();
        const auto offline = qelo::platform::createDesktopFileManager(QDBusConnection(u"notConnected"_s),
                                                                      [&](const QUrl &folder) {
            folders << folder;
            return true;
        });
        offline->showItem(u"/srv/media/clip.mov"_s);
        // Compared without running the event loop, so the callback must have been called inside
        // showItem() itself.
        QCOMPARE(folders, QList<QUrl>{QUrl::fromLocalFile(u"/srv/media"_s)});
    }
};

QTEST_GUILESS_MAIN(tst_DesktopFileManager)
#include "tst_DesktopFileManager.moc"
