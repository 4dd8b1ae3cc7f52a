/*
 * Works out the program's data folders and creates them when they are first asked for. Each path
 * starts from appSupportDirectory(), which first moves an older installation into place; the
 * subfolders and the store path are built on its result. Each cached path is filled under its own
 * once_flag, and the free functions at the end go through the shared object.
 */
#include "app/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace qelo::app {

namespace {

const QString folderName = QStringLiteral("QELO");
const QString legacyFolderName = QStringLiteral("Qel");
const QString legacyStoreName = QStringLiteral("Qel.store");

// Moves an older installation's folder into place and gives its store files their new names. Every step
// that fails is skipped: a store that already has the new name is kept and the legacy file stays.
void moveLegacyFolder(const QDir &dataHome, const QString &target)
{
    const QString legacy = dataHome.filePath(legacyFolderName);
    // An existing target is left alone, so two folders are never merged and a finished move is not
    // repeated.
    if (QFileInfo::exists(target) || !QFileInfo(legacy).isDir())
        return;
    QDir().rename(legacy, target);
    const QDir targetDir(target);
    // SQLite finds its -shm and -wal files by the database's name, so they are renamed along with
    // the store.
    for (const QString &suffix : {QString(), QStringLiteral("-shm"), QStringLiteral("-wal")}) {
        const QString from = targetDir.filePath(legacyStoreName + suffix);
        if (QFileInfo::exists(from))
            QFile::rename(from, targetDir.filePath(QLatin1StringView(storeFileName) + suffix));
    }
}

} // namespace

AppFolders::AppFolders(QString dataHome)
    : m_dataHome(std::move(dataHome))
{
}

AppFolders &AppFolders::standard()
{
    static auto *folders = new AppFolders(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return *folders;
}

QString AppFolders::appSupportDirectory() const
{
    std::call_once(m_appSupportOnce, [this] {
        const QDir dataHome(m_dataHome);
        const QString target = dataHome.filePath(folderName);
        // Has to come before mkpath(): once the target exists, moveLegacyFolder() does nothing and
        // the old data stays behind.
        moveLegacyFolder(dataHome, target);
        QDir().mkpath(target);
        m_appSupport = target;
    });
    return m_appSupport;
}

QString AppFolders::makeSubdirectory(const QString &name) const
{
    const QString folder = QDir(appSupportDirectory()).filePath(name);
    QDir().mkpath(folder);
    return folder;
}

QString AppFolders::recordingsDirectory() const
{
    // makeSubdirectory() enters m_appSupportOnce from inside this call; the two flags differ, so
    // the nesting cannot deadlock.
    std::call_once(m_recordingsOnce, [this] { m_recordings = makeSubdirectory(QStringLiteral("Recordings")); });
    return m_recordings;
}

QString AppFolders::modelsDirectory() const
{
    std::call_once(m_modelsOnce, [this] { m_models = makeSubdirectory(QStringLiteral("Models")); });
    return m_models;
}

QString AppFolders::storePath() const
{
    return QDir(appSupportDirectory()).filePath(QLatin1StringView(storeFileName));
}

QString appSupportDirectory()
{
    return AppFolders::standard().appSupportDirectory();
}

QString recordingsDirectory()
{
    return AppFolders::standard().recordingsDirectory();
}

QString modelsDirectory()
{
    return AppFolders::standard().modelsDirectory();
}

} // namespace qelo::app
