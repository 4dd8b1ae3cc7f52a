/*
 * Shows a file in the desktop's file manager by a D-Bus call, and opens the containing folder
 * instead when the bus is not connected or the call fails. The bus and the folder opener are
 * passed in, with the session bus and QDesktopServices as defaults. showItem returns before the
 * service answers; the fallback then runs from the pending call's finished signal.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace qelo::platform {

namespace {

class DesktopFileManager final : public FileManager
{
public:
    DesktopFileManager(const QDBusConnection &bus, std::function<bool(const QUrl &)> openFolder)
        : m_bus(bus)
        , m_openFolder(std::move(openFolder))
    {
    }

    void showItem(const QString &path) override
    {
        const QFileInfo file(path);
        // For /home/a/b.txt this is /home/a, while the call below names the file itself.
        const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
        if (!m_bus.isConnected()) {
            m_openFolder(folder);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                           u"/org/freedesktop/FileManager1"_s,
                                                           u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        // The interface expects URIs, so a name such as "a b.txt" travels as "a%20b.txt". The
        // empty string is the startup id.
        call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)} << QString();
        // Asked without waiting: the service may first have to be started. A failed call opens the folder.
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
        // The lambda copies the opener and the folder rather than this, so the answer may arrive
        // after the manager is destroyed.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [openFolder = m_openFolder, folder](QDBusPendingCallWatcher *finished) {
            if (QDBusPendingReply<> reply = *finished; reply.isError())
                openFolder(folder);
            finished->deleteLater();
        });
    }

private:
    QDBusConnection m_bus;
    std::function<bool(const QUrl &)> m_openFolder;
};

} // namespace

std::unique_ptr<FileManager> createDesktopFileManager()
{
    return createDesktopFileManager(QDBusConnection::sessionBus(),
                                    [](const QUrl &folder) { return QDesktopServices::openUrl(folder); });
}

std::unique_ptr<FileManager> createDesktopFileManager(const QDBusConnection &bus,
                                                      std::function<bool(const QUrl &)> openFolder)
{
    return std::make_unique<DesktopFileManager>(bus, std::move(openFolder));
}

} // namespace qelo::platform
