#pragma once

#include <QString>

#include <mutex>

namespace qelo::app {

// Where the program keeps its files: the folder "QELO" inside a data home, holding the store "QELO.store",
// "Recordings" (media that belong to transcripts) and "Models" (downloaded models). An installation that
// still has the older folder "Qel" (store "Qel.store") is moved into place on first use.
//
// Each location is worked out once per object, on first use, and is safe to ask for from any thread.
class AppFolders
{
public:
    // `dataHome` is the folder that holds "QELO"; tests pass a temporary folder.
    explicit AppFolders(QString dataHome);

    // The program's folders, under the user's data home ($XDG_DATA_HOME, ~/.local/share by default) as it is
    // at first use. Tests that need the process-wide folders set XDG_DATA_HOME before anything asks for them.
    static AppFolders &standard();

    QString appSupportDirectory() const;
    // The named folder inside the application data folder, created when missing (failures are ignored).
    QString makeSubdirectory(const QString &name) const;
    QString recordingsDirectory() const;
    QString modelsDirectory() const;

    // The store file inside the application data folder.
    QString storePath() const;

private:
    QString m_dataHome;
    mutable std::once_flag m_appSupportOnce;
    mutable std::once_flag m_recordingsOnce;
    mutable std::once_flag m_modelsOnce;
    mutable QString m_appSupport;
    mutable QString m_recordings;
    mutable QString m_models;
};

inline constexpr auto storeFileName = "QELO.store";

// The locations of AppFolders::standard().
QString appSupportDirectory();
QString recordingsDirectory();
QString modelsDirectory();

} // namespace qelo::app
