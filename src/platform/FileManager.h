#pragma once

#include <QString>

#include <functional>
#include <memory>

class QDBusConnection;
class QUrl;

namespace qelo::platform {

// The desktop's file manager, asked to show a file.
class FileManager
{
public:
    virtual ~FileManager() = default;

    // Opens a file-manager window on the folder of `path` with the file selected. Returns at once; when the
    // desktop offers no such service, the folder is opened instead.
    virtual void showItem(const QString &path) = 0;
};

// The freedesktop file-manager service ("org.freedesktop.FileManager1", method ShowItems) on the session bus;
// when the call fails, the folder holding the file is opened with the desktop's default handler.
std::unique_ptr<FileManager> createDesktopFileManager();

// The same over a given bus connection and folder opener (tests pass a peer connection and a recorder).
std::unique_ptr<FileManager> createDesktopFileManager(const QDBusConnection &bus,
                                                      std::function<bool(const QUrl &)> openFolder);

} // namespace qelo::platform
